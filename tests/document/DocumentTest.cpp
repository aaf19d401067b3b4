// The document commands on a real editor pane, real dialogs answered as a user would and real
// files: open and save keep every byte, line breaks come back CR LF, NULs survive, templates
// are appended as the last line, and LastActionWasSave follows the commands that ran to their
// end, which decides the file the preview shows.
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

#include "CodePage.h"
#include "Dialogs.h"
#include "Document.h"
#include "MemoEditor.h"
#include "Strings.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using framework::AnsiCodePage;
using testsupport::Bytes;
using testsupport::ErrorOf;
using testsupport::FileDialogAnswer;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test works in a window and folder of its own, made by init and dropped by cleanup. The
// commands open real file dialogs, so a FileDialogAnswer is set up before each command to answer
// its dialog while the command runs. Functions ending in _data supply the rows for the test of the
// same name.
class DocumentTest : public QObject {
    Q_OBJECT

private slots:
    // Keeps the standard paths away from the user's own settings and caches.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        window_ = std::make_unique<testsupport::PaneWithDialogs>();
        QVERIFY(window_->folder.isValid());
        // The flag is a global that outlives the window, so a test would otherwise start with what
        // the last one left.
        document::LastActionWasSave = false;
    }

    void cleanup() {
        window_.reset();
        // A test may have selected another code page, which is global too.
        AnsiCodePage::SelectLocale();
    }

    void openAndSaveKeepEveryByte_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::newRow("UTF-8") << QByteArray("UTF-8");
        QTest::newRow("Windows-1251") << QByteArray("CP1251");
    }
    void openAndSaveKeepEveryByte() {
        QFETCH(QByteArray, codeset);
        AnsiCodePage::Select(codeset.toStdString());
        QByteArray bytes;  // every byte value, in lines that already end with CR LF
        for (int b = 0; b < 256; ++b) {
            // Alone, either byte is a line break and would come back as CR LF, so the bytes saved
            // could not equal the bytes read.
            if (b == '\r' || b == '\n')
                continue;
            bytes += static_cast<char>(b);
            // Breaks follow the bytes 31, 63 and so on up to 255: 8 lines, 254 byte values and 16
            // bytes of breaks, 270 bytes in all.
            if (b % 32 == 31)
                bytes += "\r\n";
        }
        const QString source = File("every byte.txt");
        const QString target = File("saved.txt");
        QVERIFY(WriteFile(source, bytes));
        QVERIFY(WriteFile(target, "an older file, replaced without a question"));

        Open(source);
        // Text() gives the bytes in the code page, as in the file; the editor itself holds UTF-8,
        // which the next check compares.
        QCOMPARE(Bytes(Text()), bytes);
        // The pane shows the characters: UTF-8 as it stands, the code page through its table.
        QCOMPARE(Bytes(Editor().Bytes()),
                 Bytes(AnsiCodePage::Current().ToUtf8(bytes.toStdString())));
        Save(target);
        QCOMPARE(ReadFile(target), bytes);
    }

    void lineBreaksComeBackCrLf_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("LF only") << QByteArray("<p>\n</p>\n") << QByteArray("<p>\r\n</p>\r\n");
        QTest::newRow("lone CR") << QByteArray("<p>\r</p>") << QByteArray("<p>\r\n</p>");
        // Only CR followed by LF is one break. Here LF ends the first line and CR ends an empty
        // second one, so b lands on the third.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
        // All three kinds in one file, each turned into a single CR LF.
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QByteArray("a\r\nb\r\nc\r\nd");
    }
    void lineBreaksComeBackCrLf() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        QVERIFY(WriteFile(File("page.html"), file));
        Open(File("page.html"));
        Save(File("saved.html"));
        QCOMPARE(ReadFile(File("saved.html")), saved);
    }

    void savesTheTextAsItIs_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("design text: 7 bytes") << QByteArray("Memo1\r\n");
        QTest::newRow("empty editor: 0 bytes") << QByteArray();
        QTest::newRow("no break at the end") << QByteArray("<html>\r\n</html>");
    }
    // The text is set in the pane rather than opened from a file, so only the save is under test:
    // it must neither add a final break nor drop one.
    void savesTheTextAsItIs() {
        QFETCH(QByteArray, text);
        Pane().SetText(text.toStdString());
        Save(File("page.html"));
        // For the empty text this tells a file of 0 bytes from no file at all.
        QVERIFY(QFileInfo::exists(File("page.html")));
        QCOMPARE(ReadFile(File("page.html")), text);
    }

    void keepsNulBytes_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        // The length is given because the bytes contain NULs, where a plain C string would end.
        // None of the 10 bytes is CR or LF, so they come back unchanged.
        const QByteArray utf16("\xFF\xFE<\0p\0>\0\xF6\x04", 10);
        QTest::newRow("UTF-16 on one line") << utf16 << utf16;
        QTest::newRow("NULs within lines")
            << QByteArray("ab\0cd\r\nef\0\r\n", 12) << QByteArray("ab\0cd\r\nef\0\r\n", 12);
        // Breaks are found byte by byte. In UTF-16 a NUL stands between CR and LF, so each is a
        // break of its own and becomes CR LF: 10 bytes grow to 12. The literal is cut after FE
        // because the letter a would otherwise be read as part of the hex escape.
        QTest::newRow("UTF-16 with a line break: the breaks made CR LF")
            << QByteArray(
                   "\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10)
            << QByteArray(
                   "\xFF\xFE"
                   "a\0\r\n\0\r\n\0b\0",
                   12);
    }
    void keepsNulBytes() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        QVERIFY(WriteFile(File("utf16.txt"), file));
        Open(File("utf16.txt"));
        // Checked in the pane before the save, so a failure shows whether the open or the save
        // lost bytes.
        QCOMPARE(Bytes(Text()), saved);
        Save(File("saved.txt"));
        QCOMPARE(ReadFile(File("saved.txt")), saved);
    }

    // The template becomes a line of its own at the end, and the text ends with a break afterwards
    // only if it did before or was empty. So "<p>" gains a break before the template and none
    // after it, while "Memo1" with its break gains one after.
    void insertAppendsTheTemplateAsLastLine_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("empty text") << QByteArray() << QString() << 1 << QByteArray("<b></b>\r\n");
        QTest::newRow("design text, ending with a break")
            << QByteArray("Memo1\r\n") << QString() << 1 << QByteArray("Memo1\r\n<b></b>\r\n");
        QTest::newRow("no break at the end")
            << QByteArray("<p>") << QString() << 1 << QByteArray("<p>\r\n<b></b>");
        QTest::newRow("the same template twice") << QByteArray("Memo1\r\n") << QString() << 2
                                                 << QByteArray("Memo1\r\n<b></b>\r\n<b></b>\r\n");
        // The typed abc leaves the last line without a break, so this row behaves like the text
        // without one, although the text set at first had it.
        QTest::newRow("after typing without a break") << QByteArray("Memo1\r\n") << QString("abc")
                                                      << 1 << QByteArray("Memo1\r\nabc\r\n<b></b>");
        // The first insert again leaves no break at the end, so the second has to put one before
        // its template: x, break, template, break, template.
        QTest::newRow("twice after text without a break")
            << QByteArray("x") << QString() << 2 << QByteArray("x\r\n<b></b>\r\n<b></b>");
    }
    void insertAppendsTheTemplateAsLastLine() {
        QFETCH(QByteArray, text);
        QFETCH(QString, typed);
        QFETCH(int, inserts);
        QFETCH(QByteArray, result);
        // Two templates, so that index 1 shows the selected one is taken and not simply the first.
        framework::TStringList templates;
        templates.Add("<a href=\"\"></a>");
        templates.Add("<b></b>");
        Pane().SetText(text.toStdString());
        if (!typed.isEmpty()) {
            // Ctrl+End puts the caret after the last break, so the typing starts a new last line.
            QTest::keyClick(&Editor(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(&Editor(), typed);
        }
        // With the caret at the very start, a template inserted at the caret instead of at the end
        // would show.
        Editor().SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);  // the caret elsewhere

        for (int i = 0; i < inserts; ++i)
            document::InsertTemplate(templates, 1, Pane());
        QCOMPARE(Bytes(Text()), result);
        // The caret must end up behind the last byte. Scintilla counts positions in bytes, and the
        // text is plain ASCII, so the position equals the size of the result.
        QCOMPARE(Editor().SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
                 static_cast<long>(result.size()));
        // Not undoable, and what was typed before can't be undone past it either.
        QTest::keyClick(&Editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Bytes(Text()), result);
    }

    // The list holds two templates, so 0 and 1 are the valid indexes; 2 is the first one beyond
    // them and -1 stands for no selection.
    void insertFailsOutsideTheTemplates_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("nothing selected") << -1 << QByteArray("List index out of bounds (-1)");
        QTest::newRow("just past the end") << 2 << QByteArray("List index out of bounds (2)");
        QTest::newRow("far past the end") << 7 << QByteArray("List index out of bounds (7)");
    }
    void insertFailsOutsideTheTemplates() {
        QFETCH(int, selected);
        QFETCH(QByteArray, message);
        framework::TStringList templates;
        templates.Add("<i></i>");
        templates.Add("<b></b>");
        Pane().SetText("Memo1\r\n");
        QCOMPARE(Bytes(ErrorOf([&] { document::InsertTemplate(templates, selected, Pane()); })),
                 message);
        // The index error has to come before the pane is touched.
        QCOMPARE(Bytes(Text()), QByteArray("Memo1\r\n"));
    }

    // The flag starts as the opposite of what the command would set, so a change can be seen. A
    // cancelled dialog still counts as a command that ran to its end and sets the flag; only a
    // failure leaves it alone.
    void lastActionWasSaveFollowsTheCommands_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("after");
        // The file the preview shows after: a name alone lies in the test's folder.
        QTest::addColumn<QString>("shown");
        QTest::newRow("save confirmed") << false << "save"
                                        << "confirm" << true << "page.html";
        // The flag turns true although nothing was saved, so the preview goes by the save dialog,
        // which still has its earlier name.
        QTest::newRow("save cancelled") << false << "save"
                                        << "cancel" << true << "/earlier/saved.html";
        // The flag stays false, so the preview goes on showing the file of the open dialog.
        QTest::newRow("save failing") << false << "save"
                                      << "fail" << false << "/earlier/opened.html";
        QTest::newRow("open confirmed") << true << "open"
                                        << "confirm" << false << "page.html";
        QTest::newRow("open cancelled") << true << "open"
                                        << "cancel" << false << "/earlier/opened.html";
        // The mirror of the failing save: the flag stays true and the save dialog's earlier name
        // is shown.
        QTest::newRow("open failing") << true << "open"
                                      << "fail" << true << "/earlier/saved.html";
    }
    void lastActionWasSaveFollowsTheCommands() {
        QFETCH(bool, before);
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(bool, after);
        QFETCH(QString, shown);
        // Gives the confirmed open a file to read; the confirmed save replaces it.
        QVERIFY(WriteFile(File("page.html"), "<p>page</p>\r\n"));
        // Each dialog gets a different earlier name, so the name shown tells which dialog the
        // preview went by.
        window_->saveDialog.SetFileName("/earlier/saved.html");
        window_->openDialog.SetFileName("/earlier/opened.html");
        document::LastActionWasSave = before;

        // The name for a cancelled row is worked out as well but never used, since the answer
        // below is empty then.
        const QString name = answer == "confirm" ? File("page.html")
                             : command == "save" ? File("missing/page.html")  // no such folder
                                                 : File("missing.html");
        FileDialogAnswer reply(answer == "cancel" ? std::nullopt : std::optional(name));
        const std::string error = ErrorOf([&] {
            if (command == "save") {
                document::Save(window_->saveDialog, Pane());
            } else {
                document::Open(window_->openDialog, Pane());
            }
        });
        // Without this a command that never showed its dialog could pass unnoticed.
        QVERIFY(reply.answered());
        // Only the failing rows may raise an error; a cancel is not one.
        QCOMPARE(error.empty(), answer != "fail");
        QCOMPARE(document::LastActionWasSave, after);

        QCOMPARE(document::PreviewFileName(window_->saveDialog, window_->openDialog),
                 testsupport::Path(shown.startsWith('/') ? shown : File(shown)));
    }

    // First both dialogs are confirmed with different names, then both are opened again and
    // cancelled, to see what each offers and that the cancel leaves its name alone.
    void eachDialogKeepsItsOwnName() {
        QVERIFY(WriteFile(File("opened.html"), "<p>opened</p>"));
        {
            FileDialogAnswer reply(File("saved.html"));
            document::Save(window_->saveDialog, Pane());
            QVERIFY(reply.answered());
        }
        {
            FileDialogAnswer reply(File("opened.html"));
            document::Open(window_->openDialog, Pane());
            QVERIFY(reply.answered());
        }
        // Compared after both commands, so an open that overwrote the save dialog's name would be
        // caught.
        QCOMPARE(window_->saveDialog.FileName(), testsupport::Path(File("saved.html")));
        QCOMPARE(window_->openDialog.FileName(), testsupport::Path(File("opened.html")));

        FileDialogAnswer cancelSave(std::nullopt);
        document::Save(window_->saveDialog, Pane());
        // The dialog starts from its last file: the name goes into the box, and the folder is the
        // one shown.
        QCOMPARE(cancelSave.seen().nameBox, QString("saved.html"));
        QCOMPARE(cancelSave.seen().directory, window_->folder.path());
        FileDialogAnswer cancelOpen(std::nullopt);
        document::Open(window_->openDialog, Pane());
        QCOMPARE(cancelOpen.seen().nameBox, QString("opened.html"));
        QCOMPARE(cancelOpen.seen().directory, window_->folder.path());
        QCOMPARE(window_->saveDialog.FileName(), testsupport::Path(File("saved.html")));
        QCOMPARE(window_->openDialog.FileName(), testsupport::Path(File("opened.html")));
        QCOMPARE(Bytes(Text()), QByteArray("<p>opened</p>"));  // the cancel changed nothing
    }

    void openingAMissingFileChangesNothing() {
        Pane().SetText("Memo1\r\n");
        // A successful open would make this false, so a value still true shows that the failed one
        // did not touch it.
        document::LastActionWasSave = true;
        FileDialogAnswer reply(File("missing.html"));
        const std::string error = ErrorOf([&] { document::Open(window_->openDialog, Pane()); });
        QVERIFY(reply.answered());
        QCOMPARE(error, "Cannot open file \"" + testsupport::Path(File("missing.html")) +
                            "\". No such file or directory");
        QCOMPARE(Bytes(Text()), QByteArray("Memo1\r\n"));
        QCOMPARE(document::LastActionWasSave, true);
    }

    // A file whose save in place was cut short, as the save leaves it (mixed bytes, the old ones
    // in the copies' folder with a record naming the file): the open says so and names the
    // copy, and the editor keeps its text, as for any file that can't be opened.
    void openingAFileWhoseSaveWasCut() {
        const std::string cache = testsupport::Path(File("cache"));
        const QByteArray before = qgetenv("XDG_CACHE_HOME");
        // The records and copies are looked up under this folder, so pointing it into the test's
        // own folder keeps the user's real cache out of it.
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache));
        // A failed check returns from the test at once, so the old value is put back by a guard
        // rather than by a last line.
        const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", before); });
        const std::string page = testsupport::Path(File("page.html"));
        // The copy and its record carry the same name, in two folders side by side; that name
        // leads from the record to the copy.
        const std::string copy = cache + "/tagpad/page.html.Ab12Cd";
        QVERIFY(QDir().mkpath(QString::fromStdString(cache + "/tagpad-records")));
        QVERIFY(QDir().mkpath(QString::fromStdString(cache + "/tagpad")));
        // The new text breaks off in the middle of a word, as a cut write leaves it.
        QVERIFY(WriteFile(File("page.html"), "<p>the new pa</p>\r\n"));
        QVERIFY(WriteFile(QString::fromStdString(copy), "<p>the old page</p>\r\n"));
        // The record is a symbolic link whose target is the path of the damaged file.
        QCOMPARE(::symlink(page.c_str(), (cache + "/tagpad-records/page.html.Ab12Cd").c_str()), 0);
        Pane().SetText("Memo1\r\n");
        document::LastActionWasSave = true;

        FileDialogAnswer reply(File("page.html"));
        const std::string error = ErrorOf([&] { document::Open(window_->openDialog, Pane()); });
        QCOMPARE(error, "Cannot open file \"" + page +
                            "\". Its last save was cut short and may have left it damaged; its "
                            "old bytes are in \"" +
                            copy + "\"");
        QCOMPARE(Bytes(Text()), QByteArray("Memo1\r\n"));
        QCOMPARE(document::LastActionWasSave, true);
        // The open only reports: it neither puts the old bytes back nor removes the copy, which
        // the user may still need.
        QCOMPARE(ReadFile(File("page.html")), QByteArray("<p>the new pa</p>\r\n"));
        QCOMPARE(ReadFile(QString::fromStdString(copy)), QByteArray("<p>the old page</p>\r\n"));
    }

private:
    QString File(const QString& name) const { return window_->folder.filePath(name); }
    framework::TPaneText& Pane() { return window_->form.memo.Lines(); }
    // The text in the ANSI code page, with its breaks as CR LF.
    std::string Text() { return Pane().Text(); }
    // The cast relies on the memo's widget being a MemoEditor; it is not checked at run time.
    framework::MemoEditor& Editor() {
        return *static_cast<framework::MemoEditor*>(window_->form.memo.Widget());
    }

    // Opens a file as a user would and checks that the dialog was shown and kept the name. A check
    // that fails in here ends only this helper, and the calling test runs on.
    void Open(const QString& path) {
        FileDialogAnswer reply(path);
        document::Open(window_->openDialog, Pane());
        QVERIFY(reply.answered());
        QCOMPARE(window_->openDialog.FileName(), testsupport::Path(path));
    }
    // The same for a save; the target may exist already, and a check that fails ends only the
    // helper here too.
    void Save(const QString& path) {
        FileDialogAnswer reply(path);
        document::Save(window_->saveDialog, Pane());
        QVERIFY(reply.answered());
        QCOMPARE(window_->saveDialog.FileName(), testsupport::Path(path));
    }

    std::unique_ptr<testsupport::PaneWithDialogs> window_;
};

// Supplies a main with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DocumentTest)
#include "DocumentTest.moc"
