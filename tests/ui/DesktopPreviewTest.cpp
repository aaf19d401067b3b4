// The preview window and a window of the main window's outer size under a real Wayland
// compositor (weston with its panel, mutter, KWin), as a Wayland client or through the
// compositor's XWayland (tests/support/with-compositor.sh). Everything is judged from the
// compositor's output as a user sees it: the page's four corner markers and the frame's title
// bar inside the work area at the first and a later show, the close control and the
// compositor's close key closing the window, a drag of the title bar undone, and the outer
// size of the main window's frame. The user's pointer and keys come from the X server that the
// compositor is nested in.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <optional>
#include <utility>

#include "Form.h"
#include "PreviewTestSupport.h"
#include "Unit2.h"

namespace {

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// The work area on the outer X server's screen: the compositor's output, less its panel.
QRect WorkArea() {
    const QStringList edges = Env("COMPOSITOR_WORK_AREA").split(' ');
    return edges.size() == 4
               ? QRect(edges[0].toInt(), edges[1].toInt(), edges[2].toInt(), edges[3].toInt())
               : QRect();
}
// The whole output.
QRect Output() {
    const QStringList size = Env("COMPOSITOR_OUTPUT").split('x');
    return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
}

// What the outer X server shows. The program goes on meanwhile, as it would while a user looks:
// a page's first paint under a compositor takes many turns of its event loop, which a grab
// that held the loop would keep from coming. The picture's file is this process's own, so that
// another run beside this one never reads it.
QImage Screen() {
    const QString file = QDir::temp().filePath(
        QStringLiteral("tagpad-desktop-screen-%1.png").arg(QCoreApplication::applicationPid()));
    QProcess grab;
    grab.start(Env("GRAB_SCREEN"), {file});
    if (!QTest::qWaitFor([&] { return grab.state() == QProcess::NotRunning; }, 20000))
        grab.kill();
    grab.waitForFinished();
    QImage image(file);
    QFile::remove(file);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Keeps a picture of what the user sees for the record, when asked to (TAGPAD_SCREENSHOTS).
void Keep(const QImage& screen, const QString& what) {
    const QString folder = Env("TAGPAD_SCREENSHOTS");
    if (!folder.isEmpty())
        screen.save(QStringLiteral("%1/%2-%3-%4.png")
                        .arg(folder, Env("COMPOSITOR"), Env("COMPOSITOR_MODE"), what));
}

// The pointer and keys of the X server the compositor is nested in.
void Xdotool(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", Env("OUTER_DISPLAY"));
    environment.insert("XAUTHORITY", Env("OUTER_XAUTHORITY"));
    process.setProcessEnvironment(environment);
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
}
// Puts the pointer at `at` on the output. Weston's X backend moves its pointer by the X
// pointer's motions, from where it was: the pointer goes to the corner first, where both meet.
QStringList PointTo(QPoint at) {
    return {"mousemove",
            "0",
            "0",
            "sleep",
            "0.3",
            "mousemove",
            QString::number(at.x()),
            QString::number(at.y()),
            "sleep",
            "0.5"};
}
void Click(QPoint at) {
    Xdotool(PointTo(at) << "mousedown"
                        << "1"
                        << "sleep"
                        << "0.2"
                        << "mouseup"
                        << "1");
}

bool Near(QRgb pixel, QColor colour) {
    return qAbs(qRed(pixel) - colour.red()) < 24 && qAbs(qGreen(pixel) - colour.green()) < 24 &&
           qAbs(qBlue(pixel) - colour.blue()) < 24;
}

constexpr int kMarker = 16;
const QColor kMarkers[4] = {Qt::red, Qt::green, Qt::blue, Qt::magenta};

// The page: a square of its own colour in each corner of the view, on white.
std::string MarkerPage() {
    const char* corners[4] = {"top:0;left:0", "top:0;right:0", "bottom:0;left:0",
                              "bottom:0;right:0"};
    std::string page = "<!DOCTYPE html><html><body style='margin:0;background:#fff'>";
    for (int i = 0; i < 4; ++i)
        page += "<div style='position:fixed;width:" + std::to_string(kMarker) +
                "px;height:" + std::to_string(kMarker) + "px;" + corners[i] +
                ";background:" + preview_test::Hex(kMarkers[i]) + "'></div>";
    return page + "</body></html>";
}

// Where the page's view lies on the screen: the rectangle the four markers span, when each
// is seen whole exactly once.
std::optional<QRect> PageOnScreen(const QImage& screen) {
    QPoint found[4];
    for (int i = 0; i < 4; ++i) {
        QRect box;
        for (int y = 0; y < screen.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x)
                if (Near(line[x], kMarkers[i]))
                    box |= QRect(x, y, 1, 1);
        }
        if (box.size() != QSize(kMarker, kMarker))
            return std::nullopt;
        found[i] = box.topLeft();
    }
    const QRect page(found[0], found[3] + QPoint(kMarker - 1, kMarker - 1));
    if (found[1] != QPoint(page.right() - kMarker + 1, page.top()) ||
        found[2] != QPoint(page.left(), page.bottom() - kMarker + 1))
        return std::nullopt;
    return page;
}

// A window that fills the work area, frame and all, has its page at most a border's width
// from the work area's sides and bottom, and a title bar above it inside the work area.
constexpr int kBorderAtMost = 8;
constexpr int kTitleBarAtLeast = 16;
constexpr int kTitleBarAtMost = 64;

QString Judge(const std::optional<QRect>& page) {
    const QRect area = WorkArea();
    if (!page)
        return "the four corners of the page are not all on the screen";
    const QString where =
        QStringLiteral("the page lies at %1,%2 %3x%4 in the work area %5,%6 %7x%8")
            .arg(page->x())
            .arg(page->y())
            .arg(page->width())
            .arg(page->height())
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height());
    const int title = page->top() - area.top();
    if (!area.contains(*page) || title < kTitleBarAtLeast || title > kTitleBarAtMost ||
        page->left() - area.left() > kBorderAtMost ||
        area.right() - page->right() > kBorderAtMost ||
        area.bottom() - page->bottom() > kBorderAtMost)
        return where;
    return {};
}

// Waits until the page fills the work area below a title bar; the last picture is kept.
bool PageFillsWorkArea(const QString& what, QRect* page = nullptr) {
    QImage screen;
    std::optional<QRect> found;
    const bool fits = QTest::qWaitFor(
        [&] {
            screen = Screen();
            found = PageOnScreen(screen);
            return Judge(found).isEmpty();
        },
        30000);
    Keep(screen, what);
    if (!fits)
        qWarning("%s: %s", qPrintable(what), qPrintable(Judge(found)));
    if (page && found)
        *page = *found;
    return fits;
}

// The window's outer edges on the screen: where it differs from the screen without it,
// below any panel. Soft shadows, as faint as the frame's own edge is not, are left out.
QRect DrawnWindow(const QImage& before, const QImage& after) {
    QRect box;
    for (int y = WorkArea().top(); y < qMin(before.height(), after.height()); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < qMin(before.width(), after.width()); ++x)
            if (qAbs(qGray(a[x]) - qGray(b[x])) > 48)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

class MainSizedForm : public framework::TForm {
public:
    MainSizedForm() : TForm("Main") { SetOuterSize(902, 693); }
};

}  // namespace

class DesktopPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!WorkArea().isEmpty() && !Env("GRAB_SCREEN").isEmpty(),
                 "run under tests/support/with-compositor.sh");
        QVERIFY(Screen().rect().contains(Output()));
        QVERIFY(folder_.isValid());
        page_ = folder_.filePath("markers.html");
        QVERIFY(preview_test::WriteFile(page_, testsupport::Bytes(MarkerPage())));
        // The later preview shows a file of its own, as after a save under another name.
        laterPage_ = folder_.filePath("later.html");
        QVERIFY(preview_test::WriteFile(laterPage_, testsupport::Bytes(MarkerPage())));
    }

    // The main window's outer size, frame and title bar included, is its design's wherever the
    // program can know the frame: where Qt draws it, or the X window manager states it. Where
    // the compositor draws a frame it doesn't tell of, the client area keeps that size.
    void mainWindowOuterSize() {
        // The desktop as it stays, once any animation is over.
        QImage before = Screen();
        QVERIFY(QTest::qWaitFor([&] {
            const QImage again = Screen();
            return std::exchange(before, again) == again;
        }));
        MainSizedForm form;
        form.Show();
        QTRY_VERIFY(form.Widget()->isVisible());
        QRect drawn;
        QImage after;
        const bool known = Env("COMPOSITOR_FRAME_KNOWN") == "1";
        const QSize expected(902, 693);
        // Checked below, with the size found last.
        (void)QTest::qWaitFor(
            [&] {
                after = Screen();
                drawn = DrawnWindow(before, after);
                return known ? drawn.size() == expected
                             : !drawn.isEmpty() && form.Widget()->size() == expected;
            },
            15000);
        // and it stays so once the desktop has had its say.
        QTest::qWait(1000);
        after = Screen();
        drawn = DrawnWindow(before, after);
        Keep(after, "main-window");
        qInfo("main window: outer %dx%d on the screen, client %dx%d", drawn.width(), drawn.height(),
              form.Widget()->width(), form.Widget()->height());
        if (known)
            QCOMPARE(drawn.size(), expected);
        else
            QCOMPARE(form.Widget()->size(), expected);
    }

    // The first and a later preview fill the work area, title bar included; the close
    // control and the compositor's close key close the window; a drag is undone. The window
    // made in this process, and then as the program makes it, shown by the preview program.
    void previewFillsWorkAreaAndCloses_data() {
        QTest::addColumn<bool>("apart");
        QTest::newRow("in this process") << false;
        QTest::newRow("in the preview program") << true;
    }
    void previewFillsWorkAreaAndCloses() {
        QFETCH(bool, apart);
        if (apart)
            framework::RunBrowserEngineApart();
        TForm2 form;
        // As the preview command does: the window shown, then the page; a closed window has
        // dropped its page.
        form.ShowAndActivate();
        form.WebBrowser1->Navigate(testsupport::Path(page_));
        QRect page;
        const QString shot = apart ? "apart-" : "";
        QVERIFY(PageFillsWorkArea(shot + "preview-first", &page));

        // The close control: the rightmost of the title bar's buttons, near its right end.
        const int titleMiddle = (WorkArea().top() + page.top()) / 2;
        // Mutter, nested, may take the first click after a show for itself: a user clicks again.
        for (int click = 0; click < 3 && form.Visible(); ++click) {
            Click(QPoint(page.right() - 10, titleMiddle));
            (void)QTest::qWaitFor([&] { return !form.Visible(); }, 3000);
        }
        QVERIFY2(!form.Visible(), "three clicks on the close control left the window open");
        Keep(Screen(), shot + "preview-closed");

        form.ShowAndActivate();
        form.WebBrowser1->Navigate(testsupport::Path(laterPage_));
        QVERIFY(PageFillsWorkArea(shot + "preview-later"));

        // A drag of the title bar leaves the window where it was, or it goes back there.
        const QPoint grip((page.left() + page.right()) / 3, titleMiddle);
        Xdotool(PointTo(grip) << "mousedown"
                              << "1"
                              << "mousemove_relative"
                              << "--"
                              << "40"
                              << "30"
                              << "sleep"
                              << "0.3"
                              << "mousemove_relative"
                              << "--"
                              << "80"
                              << "60"
                              << "sleep"
                              << "0.3"
                              << "mouseup"
                              << "1");
        QVERIFY(PageFillsWorkArea(shot + "preview-dragged"));

        if (Env("COMPOSITOR_CLOSE_KEY").isEmpty())
            return;  // weston has none
        Xdotool(PointTo(page.center()) << "key" << Env("COMPOSITOR_CLOSE_KEY"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.Visible(), 10000);
    }

private:
    testsupport::TemporaryFolder folder_;
    QString page_;
    QString laterPage_;
};

int main(int argc, char** argv) {
    return preview_test::RunOnBrowserEngine<DesktopPreviewTest>(argc, argv);
}

#include "DesktopPreviewTest.moc"
