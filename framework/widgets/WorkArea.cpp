#include "WorkArea.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include "Form.h"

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
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched == window_)
                    Align();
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
        // The whole window, its frame included, covers the work area.
        const QRect frame = window_->frameGeometry();
        const QRect client = window_->geometry();
        const QMargins frameMargins(client.left() - frame.left(), client.top() - frame.top(),
                                    frame.right() - client.right(),
                                    frame.bottom() - client.bottom());
        const QRect target = screen->availableGeometry().marginsRemoved(frameMargins);
        if (client != target)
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
