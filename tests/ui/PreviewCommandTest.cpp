// "Просмотр результата" on the real main window and the real preview window: the path field
// takes the last saved or opened file's name, the preview window comes up and its browser goes
// to that file.
#include <QUrl>
#include <QVariant>
#include <memory>

#include "AnsiQt.h"
#include "Document.h"
#include "PreviewTestSupport.h"
#include "TagLibraryFiles.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WebBrowser.h"

using namespace testsupport;

class PreviewCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void previewFollowsTheLastFileCommand();

private:
    // The address of the engine's view, read as a property so that the engine's libraries are
    // loaded by the control, as in the program.
    QUrl BrowserUrl() const {
        const auto* view = Form2->WebBrowser1->Widget()->findChild<QWidget*>(
            QString(), Qt::FindDirectChildrenOnly);
        return view ? preview_test::FileShownAt(view->property("url").toUrl()) : QUrl();
    }
    void Press(framework::TButton& button) { QTest::mouseClick(button.Widget(), Qt::LeftButton); }

    testsupport::TemporaryFolder dir_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
};

void PreviewCommandTest::initTestCase() {
    QVERIFY(dir_.isValid());
    const std::string folder = dir_.path().toStdString();
    QVERIFY(WriteTagLibrary(folder, {.names = "p\r\n", .templates = "<p></p>\r\n"}));
    CurrentDirectoryScope scope(folder);
    QVERIFY(scope.ok());
    form1_ = std::make_unique<TForm1>();
    Form1 = form1_.get();
    form2_ = std::make_unique<TForm2>();
    Form2 = form2_.get();
    QVERIFY(ShowActive(*form1_));
    QVERIFY(!Form2->Visible());
}

void PreviewCommandTest::cleanupTestCase() {
    Form2 = nullptr;
    Form1 = nullptr;
    form2_.reset();
    form1_.reset();
}

void PreviewCommandTest::previewFollowsTheLastFileCommand() {
    const std::string saved = dir_.path().toStdString() + "/saved.html";
    const std::string opened = dir_.path().toStdString() + "/opened.html";
    Write(opened, "<p>opened</p>");
    struct Step {
        const char* what;
        framework::TButton* command;  // run first, its dialog confirmed; none for a bare preview
        std::string name;
        std::string typed;  // typed into the path field before the preview
        bool closePreviewFirst;
        std::string shown;
    };
    const Step steps[] = {
        {"before any file command", nullptr, "", "", false, ""},
        {"after a save, over a typed path", form1_->Button1, saved, "/etc/passwd", false, saved},
        {"after an open", form1_->Button2, opened, "", false, opened},
        {"twice in a row", nullptr, "", "", false, opened},
        {"after closing the preview", nullptr, "", "", true, opened},
    };
    for (const Step& step : steps) {
        if (step.command) {
            ModalAnswerer answerer;
            answerer.Then(AnswerFileDialog(framework::ToQString(step.name), nullptr));
            Press(*step.command);
            QVERIFY2(answerer.modalsAnswered == 1 && answerer.boxes.empty(), step.what);
        }
        if (!step.typed.empty())
            form1_->Edit1->SetText(step.typed);
        if (step.closePreviewFirst) {
            QVERIFY(Form2->Widget()->close());
            QVERIFY(!Form2->Visible());
        }
        ModalAnswerer answerer;
        Press(*form1_->Button4);
        QVERIFY2(answerer.boxes.empty(), step.what);
        QCOMPARE(form1_->Edit1->Text(), step.shown);
        QVERIFY2(Form2->Visible(), step.what);
        QVERIFY(form1_->Visible());
        if (step.shown.empty())
            QTRY_VERIFY(BrowserUrl().isEmpty() || BrowserUrl() == QUrl("about:blank"));
        else
            QTRY_COMPARE(BrowserUrl(), QUrl::fromLocalFile(framework::ToQString(step.shown)));
    }
    // The saved file is the editor's text; the preview showed it from disk.
    QCOMPARE(ReadBytes(saved), std::string("Memo1\r\n"));
}

int main(int argc, char** argv) {
    return preview_test::RunOnBrowserEngine<PreviewCommandTest, framework::TApplication>(argc,
                                                                                         argv);
}
#include "PreviewCommandTest.moc"
