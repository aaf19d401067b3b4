// The preview window's life before its first preview: the engine itself starts only when the
// window is first shown (its libraries too), and a failed start leaves the next preview to try
// again. (A window that can't be built at all is tested from the program's entry, with the main
// window's.)
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "Errors.h"
#include "PreviewTestSupport.h"
#include "ProcessTree.h"
#include "Unit2.h"

using namespace preview_test;

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a window just built, as the program builds it at start-up.
    void init() { form_ = std::make_unique<TForm2>(); }
    void cleanup() { form_.reset(); }

    void engineWaitsForFirstShow() {
        // The event loop runs as it would at start-up: a window of the test's own is shown and
        // painted by the X server, so the events queued before it have been handled.
        QWidget other;
        other.resize(100, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!form_->Visible());
        QVERIFY(!form_->WebBrowser1->Active());
        QCOMPARE(MeasureProcessTree().engineProcesses, 0);
        QVERIFY(!EngineLibrariesLoaded());
    }

    void activationFailsWithoutResources() {
        FailActivation();
        QVERIFY(form_->Visible());  // shown before the activation failed
        QVERIFY(!form_->WebBrowser1->Active());
        QCOMPARE(MeasureProcessTree().engineProcesses, 0);
        QVERIFY(!EngineLibrariesLoaded());
    }

    // The next preview's navigation activates the control that failed to activate before.
    void nextNavigationActivates() {
        FailActivation();
        testsupport::TemporaryFolder dir;
        const std::string path = dir.path().toStdString() + "/page.html";
        QVERIFY(WriteFile(path, ColourPage(QColor(0x20, 0x40, 0x60))));
        form_->ShowAndActivate();  // already visible: only raised
        QVERIFY(!ViewOf(*form_->WebBrowser1));
        form_->WebBrowser1->Navigate(path);
        QVERIFY(form_->WebBrowser1->Active());
        QSignalSpy loaded(ViewOf(*form_->WebBrowser1), PREVIEW_LOAD_FINISHED);
        QVERIFY(loaded.wait(30000));
        PREVIEW_VERIFY_SHOWS(ViewOf(*form_->WebBrowser1), QColor(0x20, 0x40, 0x60));
        QVERIFY(MeasureProcessTree().engineProcesses > 0);
        QVERIFY(EngineLibrariesLoaded());
    }

private:
    // The first showing's activation, made to fail for want of the engine's resources.
    void FailActivation() {
        testsupport::TemporaryFolder empty;
        qputenv("QTWEBENGINE_RESOURCES_PATH", empty.path().toLocal8Bit());
        try {
            form_->ShowAndActivate();
            QFAIL("activated without the engine's resources");
        } catch (const framework::EOleError& error) {
            QCOMPARE(error.Message(), std::string("OLE control activation failed"));
        }
        qunsetenv("QTWEBENGINE_RESOURCES_PATH");
    }

    std::unique_ptr<TForm2> form_;
};

int main(int argc, char** argv) {
    return RunOnBrowserEngine<StartupTest>(argc, argv);
}

#include "StartupTest.moc"
