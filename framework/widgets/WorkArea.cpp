#include "WorkArea.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include "Form.h"
#include "WindowFrame.h"

namespace framework {

namespace {

// Where the program can't place a window on the work area itself, the window is maximised and
// the desktop fits it, frame and all, into the work area. A Wayland compositor places every
// window and tells no client where the work area is; an X window manager that states no work
// area (weston's, under XWayland) would leave the window over its panel. A maximised window
// fills the work area on them all, and from the first show when it is maximised before it is.
bool DesktopPlaces() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    return WindowManagerStatesNoWorkArea();
}

// Lives as a child of the window it aligns, so it goes away with it.
class WorkAreaAligner : public QObject {
public:
    explicit WorkAreaAligner(QWidget* window) : QObject(window), window_(window) {
        window_->setAttribute(Qt::WA_QuitOnClose, false);
        // Its size is the work area's, set here or by the desktop: the form never fits it to
        // its design's outer size once the frame is known, which would show it at that size
        // for a moment and then at the work area's again, each a whole new picture.
        LeaveSizeToDesktop(window_, true);
        qApp->installEventFilter(this);
        FollowScreen(QGuiApplication::primaryScreen());
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, &WorkAreaAligner::FollowScreen);
        // The frame comes after the first show, or changes later: the window is placed again
        // with the frame's real edges.
        new FrameWatcher(window_, [this] { Align(); });
        if (AskWhoPlaces())
            Maximise();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched != window_)
                    break;
                // Still unmapped: the desktop sees the state, and the window manager may tell
                // the frame, before it shows the window.
                if (AskWhoPlaces()) {
                    Maximise();
                    break;
                }
                if (FrameMargins(window_).isNull())
                    RequestFrameExtents(window_);
                Align();
                break;
            case QEvent::WindowStateChange:
                // A user who takes the window off the maximised state (a double click on the
                // title bar, a drag) sees it go back.
                if (watched == window_ && desktopPlaces_ && window_->isVisible() &&
                    !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
                    QMetaObject::invokeMethod(this, &WorkAreaAligner::Maximise,
                                              Qt::QueuedConnection);
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                    Align();
                break;
            default:
                break;
        }
        return false;
    }

private:
    // Whether the desktop places the window, rather than this aligner.
    bool AskWhoPlaces() {
        desktopPlaces_ = DesktopPlaces();
        return desktopPlaces_;
    }

    void FollowScreen(QScreen* screen) {
        disconnect(screenConnection_);
        if (screen)
            screenConnection_ =
                connect(screen, &QScreen::availableGeometryChanged, this, &WorkAreaAligner::Align);
        Align();
    }

    void Maximise() {
        const Qt::WindowStates state = window_->windowState();
        if (!(state & Qt::WindowMaximized))
            window_->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }

    void Align() {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || !window_->isVisible() || desktopPlaces_)
            return;
        // The whole window, its frame included, covers the work area. Until the window manager
        // tells the frame's edges, the client area covers it; once they are known the window
        // is placed again (FrameWatcher), so the title bar never stays off the screen.
        // A window shown again has no frame until the window manager frames it anew (it
        // takes the frame away with the window): the frame it had last time, which it is
        // about to get again, places it at once, with no change of size at each show (each a
        // new surface for the browser's view, and a whole new picture). Should the frame
        // differ, it is placed again when the new one is known.
        const QMargins stated = FrameMargins(window_);
        if (!stated.isNull())
            lastFrame_ = stated;
        const QRect target = screen->availableGeometry().marginsRemoved(lastFrame_);
        if (window_->geometry() != target)
            window_->setGeometry(target);
    }

    QWidget* window_;
    QMargins lastFrame_;
    bool desktopPlaces_ = false;
    QMetaObject::Connection screenConnection_;
};

}  // namespace

void AlignToWorkArea(TForm& form) {
    new WorkAreaAligner(form.Widget());
}

void BringToFront(TForm& form) {
    if (TFormElsewhere* elsewhere = form.Elsewhere()) {
        elsewhere->BringToFront();
        return;
    }
    QWidget* window = form.Widget();
    // A minimised window would stay out of sight, raised or not.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
}

void ActivateWindow(TForm& form) {
    if (TFormElsewhere* elsewhere = form.Elsewhere()) {
        elsewhere->Activate();
        return;
    }
    form.Widget()->activateWindow();
}

}  // namespace framework
