// The document commands on their own, with no window: a dialog that answers as scripted, the
// pane's rules on a text held in memory, and real files in a temporary folder. What each
// command does to the text, to the file and to LastActionWasSave, and so to the file the
// preview shows, step after step of one session.
#include <QtTest>
#include <deque>

#include "Document.h"
#include "Errors.h"
#include "FileBytes.h"
#include "FileDialog.h"
#include "Strings.h"
#include "TestFiles.h"
#include "TextBuffer.h"

using testsupport::Bytes;

namespace {

// Each Execute() takes the next answer: a name to confirm, or an empty one to cancel.
class ScriptedDialog : public framework::TFileDialog {
public:
    // Must hold an entry before each Execute(): front() on an empty deque is undefined, so the
    // session queues one answer per step.
    std::deque<std::string> answers;
    // Counts cancelled runs too, so a test can tell that a command asked exactly once.
    int runs = 0;

    bool Execute() override {
        ++runs;
        // A copy, because the reference from front() would dangle after pop_front().
        const std::string answer = answers.front();
        answers.pop_front();
        // A cancel returns before SetFileName(), so the last confirmed name stays; the preview
        // after a cancelled step relies on that.
        if (answer.empty())
            return false;
        SetFileName(answer);
        return true;
    }
};

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void session();
    void insertTemplate_data();
    void insertTemplate();
};

// The steps share one editor, one folder and two dialogs, and each row's expectations build on the
// state the rows before it left, so rows can't be reordered or dropped on their own.
void CommandsTest::session() {
    testsupport::TemporaryFolder dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string saved = folder + "/page";
    const std::string opened = folder + "/lf.html";
    QVERIFY(testsupport::WriteFile(opened, "<p>\nline\n"));
    ScriptedDialog save;
    ScriptedDialog open;
    testsupport::TTextBuffer editor("Memo1\r\n");
    // The flag is global to the program, so the session sets its own starting value.
    document::LastActionWasSave = false;

    struct Step {
        const char* what;
        bool saving;
        std::string answer;  // empty: cancel
        std::string error;
        std::string text;
        std::string onDisk;  // what `saved` holds afterwards
        bool lastActionWasSave;
        std::string preview;
    };
    // The text turns to CR LF when it is opened, not when it is saved: after the second step the
    // editor already holds "<p>\r\nline\r\n" while the saved file still holds "Memo1\r\n". The
    // last step fails after the dialog has taken the new name, so the preview names gone.html
    // although the text is still the old one.
    const Step steps[] = {
        {"save", true, saved, "", "Memo1\r\n", "Memo1\r\n", true, saved},
        {"open: LF becomes CR LF", false, opened, "", "<p>\r\nline\r\n", "Memo1\r\n", false,
         opened},
        {"cancelled save: the flag still follows", true, "", "", "<p>\r\nline\r\n", "Memo1\r\n",
         true, saved},
        {"save over the old file", true, saved, "", "<p>\r\nline\r\n", "<p>\r\nline\r\n", true,
         saved},
        {"cancelled open", false, "", "", "<p>\r\nline\r\n", "<p>\r\nline\r\n", false, opened},
        {"open of a file that isn't there: the flag stays", false, folder + "/gone.html",
         "Cannot open file \"" + folder + "/gone.html\". No such file or directory",
         "<p>\r\nline\r\n", "<p>\r\nline\r\n", false, folder + "/gone.html"},
    };
    for (const Step& step : steps) {
        ScriptedDialog& dialog = step.saving ? save : open;
        dialog.answers.push_back(step.answer);
        const int runs = dialog.runs;
        const std::string error = testsupport::ErrorOf([&] {
            if (step.saving)
                document::Save(save, editor);
            else
                document::Open(open, editor);
        });
        // Holds for cancelled and failing steps as well: one question per command, never a second
        // try.
        QCOMPARE(dialog.runs, runs + 1);
        QVERIFY2(error == step.error, step.what);
        QCOMPARE(Bytes(editor.Text()), Bytes(step.text));
        QCOMPARE(Bytes(testsupport::ReadFileBytes(saved)), Bytes(step.onDisk));
        QCOMPARE(document::LastActionWasSave, step.lastActionWasSave);
        // With the flag set the name comes from the save dialog, otherwise from the open dialog,
        // whether or not that file exists.
        QCOMPARE(document::PreviewFileName(save, open), step.preview);
    }
}

void CommandsTest::insertTemplate_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArray>("after");
    // Tags count from 0, so 1 picks "<b></b>", the second template.
    QTest::newRow("after a break")
        << QByteArray("Memo1\r\n") << 1 << QByteArray() << QByteArray("Memo1\r\n<b></b>\r\n");
    // The missing break is put in before the template and none follows it: the text ends without a
    // break, as it did before.
    QTest::newRow("after a last line without one")
        << QByteArray("Memo1") << 0 << QByteArray() << QByteArray("Memo1\r\n<a></a>");
    QTest::newRow("into an empty text")
        << QByteArray() << 0 << QByteArray() << QByteArray("<a></a>\r\n");
    QTest::newRow("no tag chosen")
        << QByteArray("Memo1\r\n") << -1 << QByteArray("List index out of bounds (-1)")
        << QByteArray("Memo1\r\n");
    QTest::newRow("past the templates")
        << QByteArray("Memo1\r\n") << 2 << QByteArray("List index out of bounds (2)")
        << QByteArray("Memo1\r\n");
}

void CommandsTest::insertTemplate() {
    QFETCH(QByteArray, text);
    QFETCH(int, tag);
    QFETCH(QByteArray, error);
    QFETCH(QByteArray, after);
    framework::TStringList templates;
    templates.Add("<a></a>");
    templates.Add("<b></b>");
    testsupport::TTextBuffer editor(text.toStdString());
    const std::string raised =
        testsupport::ErrorOf([&] { document::InsertTemplate(templates, tag, editor); });
    QCOMPARE(Bytes(raised), error);
    // Compared on the error rows too: a bad index must leave the text untouched.
    QCOMPARE(Bytes(editor.Text()), after);
}

// No GUI application is created, so nothing in this test may make a widget.
QTEST_GUILESS_MAIN(CommandsTest)
#include "CommandsTest.moc"
