// A window kept on the work area under a window manager that draws frames (openbox): its frame,
// title bar included, covers exactly the work area from the first show on. The frame is read
// from the X server as another client sees it, not from Qt's own idea of it.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "Form.h"
#include "FrameTestSupport.h"
#include "TestWindows.h"
#include "WorkArea.h"

using frame_test::FrameOnScreen;
using frame_test::WorkArea;

namespace {

class PlainForm : public framework::TForm {
public:
    explicit PlainForm(bool aligned = true) : TForm("Plain") {
        SetOuterSize(347, 240);
        if (aligned)
            framework::AlignToWorkArea(*this);
    }
};

// Counts the resizes a window gets while it lives.
class ResizeCounter : public QObject {
public:
    explicit ResizeCounter(QWidget* window) : window_(window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        count += watched == window_ && event->type() == QEvent::Resize;
        return false;
    }
    int count = 0;

private:
    QWidget* window_;
};

}  // namespace

class FramedWorkAreaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs a real X server");
        // The work area begins below a panel, as on most desktops.
        panel_ = std::make_unique<frame_test::Panel>(32);
        // The window manager may take a while on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(WorkArea().top(), 32, 30000);
    }
    void cleanupTestCase() { panel_.reset(); }

    // The first show: the frame arrives only after the window is on the screen, and the window
    // is placed again once it has come.
    void firstShowCoversWorkAreaFrameAndAll() {
        PlainForm form;
        form.Show();
        FRAME_VERIFY_ON_WORK_AREA(form.Widget());
    }

    // Later shows, and a move or resize while shown, bring the frame back onto the work area.
    void laterShowsAndChangesSnapBack_data() {
        QTest::addColumn<QRect>("elsewhere");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("shown again after a hide") << QRect(100, 100, 347, 240) << true;
        QTest::newRow("resized while shown")
            << QRect(WorkArea().topLeft(), QSize(347, 240)) << false;
        QTest::newRow("moved while shown") << WorkArea().translated(60, 40) << false;
    }
    void laterShowsAndChangesSnapBack() {
        QFETCH(QRect, elsewhere);
        QFETCH(bool, hidden);
        PlainForm form;
        form.Show();
        FRAME_VERIFY_ON_WORK_AREA(form.Widget());
        if (hidden)
            form.Hide();
        form.Widget()->setGeometry(elsewhere);
        if (hidden)
            form.Show();
        FRAME_VERIFY_ON_WORK_AREA(form.Widget());
    }

    // Shown again, it is placed at once where it was, frame and all, as the window manager
    // frames it again: its size doesn't change back and forth (to the whole work area and back,
    // each a new surface and a whole new picture for what it shows).
    void shownAgainKeepsItsSize() {
        PlainForm form;
        form.Show();
        FRAME_VERIFY_ON_WORK_AREA(form.Widget());
        form.Hide();
        ResizeCounter resizes(form.Widget());
        form.Show();
        FRAME_VERIFY_ON_WORK_AREA(form.Widget());
        QVERIFY(testsupport::HandlePendingEvents());
        QCOMPARE(resizes.count, 0);
    }

    // A form that is not aligned takes its outer size, frame and title bar included, once the
    // window manager has told the frame.
    void outerSizeIncludesTheFrame() {
        PlainForm form(false);
        form.Show();
        QTRY_COMPARE(FrameOnScreen(form.Widget()).size(), QSize(347, 240));
        QCOMPARE(form.Widget()->frameGeometry().size(), QSize(347, 240));
    }

private:
    std::unique_ptr<frame_test::Panel> panel_;
};

QTEST_MAIN(FramedWorkAreaTest)

#include "FramedWorkAreaTest.moc"
