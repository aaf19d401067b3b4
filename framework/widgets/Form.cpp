#include "Form.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "AnsiQt.h"
#include "WindowFrame.h"

namespace framework {

// The form's top-level widget. It learns the frame's size from the window manager, or from
// Qt where Qt draws the frame itself (on Wayland), at the latest once it is on the screen, and
// then fits its client area into the outer size asked for. Where nobody tells the frame (a
// compositor's own frame on Wayland) the client area keeps the outer size.
class TForm::Window : public QWidget {
public:
    Window() {
        new FrameWatcher(this, [this] { FitIntoFrame(); });
    }

    void SetOuterSize(QSize size) {
        outerSize_ = size;
        fitted_ = false;
        resize(size);
        FitIntoFrame();
    }

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                FitIntoFrame();
                break;
            case QEvent::Paint:
                // Qt's own frame on Wayland is made as the window is first shown, after the
                // show event, and nothing else tells of it: it is there by the first paint.
                if (!fitted_ || size() == outerSize_)
                    QMetaObject::invokeMethod(this, &Window::FitIntoFrame, Qt::QueuedConnection);
                break;
            default:
                break;
        }
        return handled;
    }

private:
    void FitIntoFrame() {
        // A compositor may answer the first show with the size first asked for, after the fit:
        // the client area that has the whole outer size again is fitted again.
        // A window whose size the desktop sets is never fitted: its state may read normal for a
        // moment after the desktop has maximised it (the compositor's first answers come
        // before the maximised one, and are handled after it), and a size asked for then
        // would be drawn in the maximised place, the window stuck at its design size.
        if ((fitted_ && size() != outerSize_) || outerSize_.isEmpty() || !windowHandle() ||
            windowState() != Qt::WindowNoState || SizeLeftToDesktop(this))
            return;
        const QMargins frame = FrameMargins(this);
        if (frame.isNull())
            return;
        fitted_ = true;
        resize(OuterOnScreen().shrunkBy(frame));
    }

    // The outer size asked for, within the work area of the primary display where that is
    // smaller, so that the whole window can be reached: its client area then scrolls
    // (ClientScroll.h).
    QSize OuterOnScreen() const {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? outerSize_.boundedTo(screen->availableGeometry().size()) : outerSize_;
    }

    QSize outerSize_;
    bool fitted_ = false;
};

namespace {

// Marks the forms' widgets: the factory below is asked about every object, some of them from
// libraries built without C++ type information, so it can't ask dynamic_cast.
constexpr char kFormProperty[] = "tagpadForm";

// A form is a window to screen readers, announced by its caption; Qt would take a plain widget
// for a pane of some other window.
QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kFormProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

// 8 points at 96 pixels per inch, in the device-independent pixels that the design's
// coordinates are in, so that text and controls scale together on any screen.
QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

}  // namespace

TForm::TForm(const std::string& caption) : window_(std::make_unique<Window>()) {
    static const bool accessible = [] {
        QAccessible::installFactory(&FormAccessibleFactory);
        return true;
    }();
    (void)accessible;
    window_->setProperty(kFormProperty, true);
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->setFont(FormFont());
    SetCaption(caption);
}

TForm::~TForm() = default;

std::string TForm::Caption() const {
    return FromQString(window_->windowTitle());
}
void TForm::SetCaption(const std::string& caption) {
    window_->setWindowTitle(ToQString(caption));
}
void TForm::Show() {
    if (elsewhere_)
        elsewhere_->Show();
    else
        window_->show();
}
void TForm::Hide() {
    window_->hide();
}
bool TForm::Visible() const {
    return elsewhere_ ? elsewhere_->Visible() : window_->isVisible();
}

void TForm::SetOuterSize(int width, int height) {
    window_->SetOuterSize(QSize(width, height));
}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates state = window_->windowState();
    if (state & Qt::WindowMinimized)
        return TWindowState::wsMinimized;
    if (state & Qt::WindowMaximized)
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    switch (state) {
        case TWindowState::wsNormal:
            window_->setWindowState(Qt::WindowNoState);
            break;
        case TWindowState::wsMinimized:
            window_->setWindowState(Qt::WindowMinimized);
            break;
        case TWindowState::wsMaximized:
            window_->setWindowState(Qt::WindowMaximized);
            break;
    }
}

QWidget* TForm::Widget() const {
    return window_.get();
}

}  // namespace framework
