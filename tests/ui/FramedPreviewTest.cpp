// The preview window itself, with its browser, under a window manager that draws frames
// (openbox): its title bar and close button are on the screen at the first preview and at
// every later one, the frame covering exactly the work area.
#include <QApplication>
#include <QTest>

#include "FrameTestSupport.h"
#include "PreviewTestSupport.h"
#include "Unit2.h"

class FramedPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs a real X server");
        panel_ = std::make_unique<frame_test::Panel>(24);
        // The window manager may take a while on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(frame_test::WorkArea().top(), 24, 30000);
    }
    void cleanupTestCase() { panel_.reset(); }

    void firstAndLaterPreviewsShowTheFrame() {
        TForm2 form;
        form.ShowAndActivate();  // the first show: the browser is activated with it
        QWidget* const window = form.Widget();
        FRAME_VERIFY_ON_WORK_AREA(window);
        QWidget* const view = preview_test::ViewOf(*form.WebBrowser1);
        QVERIFY(view);
        QTRY_COMPARE(view->geometry(), window->rect());  // the browser fills the client area

        QVERIFY(window->close());  // as its close button does
        QTRY_VERIFY(!form.Visible());
        form.ShowAndActivate();
        FRAME_VERIFY_ON_WORK_AREA(window);
        form.ShowAndActivate();  // already visible: only raised, still in place
        FRAME_VERIFY_ON_WORK_AREA(window);
    }

private:
    std::unique_ptr<frame_test::Panel> panel_;
};

int main(int argc, char** argv) {
    return preview_test::RunOnBrowserEngine<FramedPreviewTest>(argc, argv);
}

#include "FramedPreviewTest.moc"
