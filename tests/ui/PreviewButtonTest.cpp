// The preview command through the main window's real button, on real pages saved and opened
// through the real dialogs. The tests follow one user's session in order: each starts from the
// state the one before left (the dialogs' names, the last file command, the page shown).
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>

#include "AnsiQt.h"
#include "CodePage.h"
#include "FrameTestSupport.h"
#include "PreviewTestSupport.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace preview_test;
using frame_test::WorkArea;

class PreviewButtonTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(noLibrary_.isValid());
        testsupport::CurrentDirectoryScope scope(noLibrary_.path().toStdString());
        QVERIFY(scope.ok());
        framework::Application->CreateForm(Form1);  // with one box: no tag library here
        framework::Application->CreateForm(Form2);
        QTRY_COMPARE(answerer_.boxes.size(), size_t(1));
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
    }

    void previewBeforeAnyDialog() {
        QCOMPARE(Form1->Edit1->Text(), std::string("Edit1"));
        QVERIFY(!Form2->Visible());
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), std::string());
        QVERIFY(Form2->Visible());
        QTRY_COMPARE(Form2->Widget()->frameGeometry(), WorkArea());
        QTRY_COMPARE(UrlOf(View()), QUrl("about:blank"));
        PREVIEW_VERIFY_SHOWS(View(), QColor(Qt::white));
        // The main window's font and background.
        QCOMPARE(Form2->Caption(), std::string("Form2"));
        QCOMPARE(Form2->Widget()->font(), Form1->Widget()->font());
        QCOMPARE(Form2->Widget()->palette().color(QPalette::Window),
                 Form1->Widget()->palette().color(QPalette::Window));
    }

    // A cancelled save still makes the save dialog's name the one shown: none yet.
    void previewAfterFirstSaveCancelled() {
        answerer_.Then(testsupport::AnswerFileDialog(QString(), nullptr));
        Press(*Form1->Button1);
        Form1->Edit1->SetText("typed");
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), std::string());
        QCOMPARE(UrlOf(View()), QUrl("about:blank"));
    }

    // The file as opened, not the editor's text since.
    void previewAfterOpenShowsOpenedFile() {
        const std::string opened = Root() + "opened.html";
        QVERIFY(WriteFile(opened, ColourPage(kGreen)));
        Open(opened);
        QCOMPARE(Form1->Memo1->Lines().Text(), ColourPage(kGreen));
        Form1->Memo1->Lines().SetText(ColourPage(kRed));
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), opened);
        PREVIEW_VERIFY_SHOWS(View(), kGreen);
    }

    // What the user types into the path field is replaced: the browser never goes there.
    void typedPathReplaced() {
        const std::string opened = Root() + "opened next.html";
        const std::string typed = Root() + "typed.html";
        QVERIFY(WriteFile(opened, ColourPage(kBlue)));
        QVERIFY(WriteFile(typed, ColourPage(kRed)));
        Open(opened);
        QLineEdit* const edit = qobject_cast<QLineEdit*>(Form1->Edit1->Widget());
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(typed));
        QCOMPARE(Form1->Edit1->Text(), typed);
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), opened);
        PREVIEW_VERIFY_SHOWS(View(), kBlue);
    }

    // Each preview raises the window again above the main window.
    void twoPreviewsInARow() {
        const std::string opened = Root() + "twice.html";
        QVERIFY(WriteFile(opened, ColourPage(kGreen)));
        Open(opened);
        const QWidget* const editor = Form1->Memo1->Widget();
        for (int preview = 0; preview < 2; ++preview) {
            Form1->Widget()->raise();
            Form1->Widget()->activateWindow();
            QVERIFY(QTest::qWaitFor([&] { return ScreenColourAt(editor) != kGreen; }, 10000));
            PressPreview();
            QCOMPARE(Form1->Edit1->Text(), opened);
            PREVIEW_VERIFY_SHOWS(editor, kGreen);  // the page lies above the main window
        }
    }

    void closeThenPreviewFillsAgain() {
        const std::string opened = Root() + "shown before closing.html";
        QVERIFY(WriteFile(opened, ColourPage(kGreen)));
        Open(opened);
        PressPreview();
        PREVIEW_VERIFY_SHOWS(View(), kGreen);
        QWidget* const window = Form2->Widget();
        QVERIFY(window->close());
        QVERIFY(!Form2->Visible());
        PressPreview();
        QCOMPARE(Form2->Widget(), window);
        QVERIFY(Form2->Visible());
        QTRY_COMPARE(window->frameGeometry(), WorkArea());
        PREVIEW_VERIFY_SHOWS(View(), kGreen);
    }

    // Edit, save, preview, and again: the second preview shows the file as saved the second
    // time.
    void savedAgainShowsChange() {
        const std::string saved = Root() + "saved.html";
        Form1->Memo1->Lines().SetText(ColourPage(kOrange));
        Save(saved);
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), saved);
        PREVIEW_VERIFY_SHOWS(View(), kOrange);
        Form1->Memo1->Lines().SetText(ColourPage(kTeal));
        Save(saved);
        PressPreview();
        PREVIEW_VERIFY_SHOWS(View(), kTeal);
    }

    // After an open, a cancelled save goes back to the save dialog's last confirmed name.
    void previewAfterCancelledSave() {
        Form1->Memo1->Lines().SetText(ColourPage(kTeal));
        Save(Root() + "saved.html");
        const std::string opened = Root() + "opened last.html";
        QVERIFY(WriteFile(opened, ColourPage(kBlue)));
        Open(opened);
        PressPreview();
        PREVIEW_VERIFY_SHOWS(View(), kBlue);
        answerer_.Then(testsupport::AnswerFileDialog(QString(), nullptr));
        Press(*Form1->Button1);
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), Root() + "saved.html");
        PREVIEW_VERIFY_SHOWS(View(), kTeal);
    }

    void nameWithSpacesHashAndCyrillic() {
        const std::string folder = Root() + framework::Ansi("мой сайт #1");
        QVERIFY(mkdir(folder.c_str(), 0755) == 0);
        const std::string saved = folder + "/" + framework::Ansi("страница #2 100%?.html");
        Form1->Memo1->Lines().SetText(ColourPage(kOrange));
        Save(saved);
        QCOMPARE(testsupport::ReadBytes(saved), ColourPage(kOrange));
        PressPreview();
        QCOMPARE(Form1->Edit1->Text(), saved);
        PREVIEW_VERIFY_SHOWS(View(), kOrange);
    }

private:
    const QColor kGreen{0x2e, 0x8b, 0x57};
    const QColor kRed{0xdc, 0x14, 0x3c};
    const QColor kBlue{0x41, 0x69, 0xe1};
    const QColor kOrange{0xff, 0x8c, 0x00};
    const QColor kTeal{0x00, 0x80, 0x80};

    std::string Root() const { return dir_.path().toStdString() + "/"; }
    QWidget* View() const { return ViewOf(*Form2->WebBrowser1); }

    void Press(framework::TButton& button) { QTest::mouseClick(button.Widget(), Qt::LeftButton); }
    void Open(const std::string& path) {
        answerer_.Then(testsupport::AnswerFileDialog(framework::ToQString(path), nullptr));
        Press(*Form1->Button2);
    }
    void Save(const std::string& path) {
        answerer_.Then(testsupport::AnswerFileDialog(framework::ToQString(path), nullptr));
        Press(*Form1->Button1);
    }
    // Presses "Просмотр результата" and waits for the page it sends the browser to.
    void PressPreview() {
        QVERIFY(PressPreviewAndLoad(*Form1->Button4, *Form2->WebBrowser1));
        QCOMPARE(answerer_.boxes.size(), size_t(1));  // no error box
    }

    testsupport::TemporaryFolder dir_;
    testsupport::TemporaryFolder noLibrary_;
    testsupport::ModalAnswerer answerer_;
};

int main(int argc, char** argv) {
    return RunOnBrowserEngine<PreviewButtonTest, framework::TApplication>(argc, argv);
}

#include "PreviewButtonTest.moc"
