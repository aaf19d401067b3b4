// The preview window itself, with its browser, under a window manager that draws frames
// (openbox): its title bar and close button are on the screen at the first preview and at
// every later one, the frame covering exactly the work area.
#include <QApplication>
#include <QResizeEvent>
#include <QTest>

#include "FrameTestSupport.h"
#include "PreviewTestSupport.h"
#include "TestFiles.h"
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

    // The window is placed once: from its first show it covers the work area and never takes
    // its design's size while the engine starts (each change of size makes the engine lay the
    // page out and draw it again).
    void firstPreviewNeverShownSmaller() {
        TForm2 form;
        QWidget* const window = form.Widget();
        class Sizes : public QObject {
        public:
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Resize && static_cast<QWidget*>(watched)->isVisible())
                    seen << static_cast<QResizeEvent*>(event)->size();
                return false;
            }
            QList<QSize> seen;
        } sizes;
        window->installEventFilter(&sizes);
        testsupport::TemporaryFolder folder;
        QVERIFY(folder.isValid());
        const QString page = folder.filePath("page.html");
        QVERIFY(preview_test::WriteFile(page.toStdString(), preview_test::ColourPage(Qt::blue)));
        form.ShowAndActivate();
        form.WebBrowser1->Navigate(page.toStdString());
        FRAME_VERIFY_ON_WORK_AREA(window);
        PREVIEW_VERIFY_SHOWS(preview_test::ViewOf(*form.WebBrowser1), QColor(Qt::blue));
        QTest::qWait(500);  // any late answer of the window manager's
        window->removeEventFilter(&sizes);
        const QSize placed = window->size();
        for (const QSize& size : sizes.seen)
            QVERIFY2(size.width() >= placed.width() && size.height() >= placed.height(),
                     qPrintable(QStringLiteral("shown at %1x%2, placed at %3x%4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(placed.width())
                                    .arg(placed.height())));
    }

private:
    std::unique_ptr<frame_test::Panel> panel_;
};

int main(int argc, char** argv) {
    return preview_test::RunOnBrowserEngine<FramedPreviewTest>(argc, argv);
}

#include "FramedPreviewTest.moc"
