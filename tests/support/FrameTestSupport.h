// What the tests under a window manager that draws frames share: the frame as the X server
// holds it, read as another client reads it (xwininfo, xprop), and a panel that takes part of
// the screen from the work area.
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace frame_test {

inline QRect WorkArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

inline QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int Field(const QString& text, const QString& label) {
    return QRegularExpression(label + QStringLiteral(":\\s*(-?\\d+)"))
        .match(text)
        .captured(1)
        .toInt();
}

// The window manager's frame around `window` on the screen: the outermost window that holds
// it, as xwininfo finds it. Empty while the window is not inside a frame.
inline QRect FrameOnScreen(const QWidget* window) {
    const QRegularExpression parentLine(
        QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"));
    QString outermost = QString::number(window->winId());
    for (int depth = 0;; ++depth) {
        const QRegularExpressionMatch parent =
            parentLine.match(Run("xwininfo", {"-children", "-id", outermost}));
        if (!parent.hasMatch())
            return {};
        if (!parent.captured(2).isEmpty())
            break;
        outermost = parent.captured(1);
    }
    if (outermost == QString::number(window->winId()))
        return {};
    const QString frame = Run("xwininfo", {"-id", outermost});
    const int border = Field(frame, "Border width");
    return QRect(Field(frame, "Absolute upper-left X"), Field(frame, "Absolute upper-left Y"),
                 Field(frame, "Width"), Field(frame, "Height"))
        .marginsAdded(QMargins(border, border, border, border));
}

// The frame's edges as the window manager states them (_NET_FRAME_EXTENTS).
inline QMargins FrameExtents(const QWidget* window) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(Run("xprop", {"-id", QString::number(window->winId()), "_NET_FRAME_EXTENTS"}));
    if (!m.hasMatch())
        return {};
    // Left, right, top, bottom.
    return {m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(),
            m.captured(4).toInt()};
}

// A panel along the top of the screen that takes `height` pixels from the work area, so that
// the work area's corner is not the screen's.
class Panel {
public:
    explicit Panel(int height) {
        panel_.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
        panel_.setGeometry(0, 0, QGuiApplication::primaryScreen()->geometry().width(), height);
        panel_.show();
        QProcess::execute(
            "xprop", {"-id", QString::number(panel_.winId()), "-f", "_NET_WM_STRUT", "32c", "-set",
                      "_NET_WM_STRUT", QStringLiteral("0, 0, %1, 0").arg(height)});
    }

private:
    QWidget panel_;
};

// The title bar is on the screen, the whole frame is the work area, and Qt agrees once it has
// taken in the X server's events that told the other client. The window manager gets 20 s: on a
// machine loaded by other tests (sanitized ones among them) it may answer late.
#define FRAME_VERIFY_ON_WORK_AREA(window)                                                    \
    do {                                                                                     \
        QTRY_VERIFY_WITH_TIMEOUT(frame_test::FrameExtents(window).top() > 0, 20000);         \
        QTRY_COMPARE_WITH_TIMEOUT(frame_test::FrameOnScreen(window), frame_test::WorkArea(), \
                                  20000);                                                    \
        QTRY_COMPARE_WITH_TIMEOUT(                                                           \
            (window)->geometry(),                                                            \
            frame_test::WorkArea().marginsRemoved(frame_test::FrameExtents(window)), 20000); \
        QTRY_COMPARE_WITH_TIMEOUT((window)->frameGeometry(), frame_test::WorkArea(), 20000); \
    } while (false)

}  // namespace frame_test
