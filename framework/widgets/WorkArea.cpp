#include "WorkArea.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include "Form.h"
#include "WindowFrame.h"

namespace framework {

namespace {

// Lives as a child of the window it aligns, so it goes away with it.
class WorkAreaAligner : public QObject {
public:
    explicit WorkAreaAligner(QWidget* window) : QObject(window), window_(window) {
        window_->setAttribute(Qt::WA_QuitOnClose, false);
        qApp->installEventFilter(this);
        FollowScreen(QGuiApplication::primaryScreen());
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, &WorkAreaAligner::FollowScreen);
        // The frame comes after the first show, or changes later: the window is placed again
        // with the frame's real edges.
        new FrameWatcher(window_, [this] { Align(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched == window_) {
                    // Not yet mapped: the window manager may tell its frame before framing it.
                    if (FrameMargins(window_).isNull())
                        RequestFrameExtents(window_);
                    Align();
                }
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
    void FollowScreen(QScreen* screen) {
        disconnect(screenConnection_);
        if (screen)
            screenConnection_ =
                connect(screen, &QScreen::availableGeometryChanged, this, &WorkAreaAligner::Align);
        Align();
    }

    void Align() {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || !window_->isVisible())
            return;
        // The whole window, its frame included, covers the work area. Until the window manager
        // tells the frame's edges, the client area covers it; once they are known the window
        // is placed again (FrameWatcher), so the title bar never stays off the screen.
        const QRect target = screen->availableGeometry().marginsRemoved(FrameMargins(window_));
        if (window_->geometry() != target)
            window_->setGeometry(target);
    }

    QWidget* window_;
    QMetaObject::Connection screenConnection_;
};

}  // namespace

void AlignToWorkArea(TForm& form) {
    new WorkAreaAligner(form.Widget());
}

void BringToFront(TForm& form) {
    QWidget* window = form.Widget();
    // A minimised window would stay out of sight, raised or not.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
}

void ActivateWindow(TForm& form) {
    form.Widget()->activateWindow();
}

}  // namespace framework
