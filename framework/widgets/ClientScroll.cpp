/*
 * Filters the whole application's events and turns them into scrolling by moving the controls
 * themselves. A change of size or place leads to Update, which compares Extent with the window and
 * sets up the bars; wheel and keyboard focus act through a bar's value. Both ways end in
 * ScrollToBars, which moves the controls by the difference between the bars' values and offset_.
 * The controls' positions are thus scrolled ones, and offset_ must match them whenever Extent adds
 * it back.
 */
#include "ClientScroll.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace framework {

namespace {

// How far `shown` must move so that `wanted` lies in it along one axis, its start first.
int IntoSight(int start, int length, int shownStart, int shownLength) {
    int move = 0;
    if (start + length > shownStart + shownLength)
        move = start + length - (shownStart + shownLength);
    // The start wins where both ends can't fit: at 50, 300 long, with 200 shown from 0, the first
    // step gives 150, which would put the start at -100, so the move becomes 50.
    if (start - move < shownStart)
        move = start - shownStart;
    return move;
}

}  // namespace

ClientScroller::ClientScroller(QWidget* window, std::vector<QWidget*> controls)
    : QObject(window), window_(window) {
    for (QWidget* control : controls)
        controls_.emplace_back(control);
    // The window's and its controls' sizes, the wheel over the window, and the keyboard's focus
    // going to a control out of sight, which brings it into sight.
    qApp->installEventFilter(this);
    Update();
}

bool ClientScroller::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
            // The window's size, or a control's own change (a label sized to its new caption).
            if ((watched == window_ && event->type() == QEvent::Resize) ||
                (!moving_ && IsControl(watched)))
                Update();
            break;
        case QEvent::Wheel:
            // What the controls leave of the wheel (over a button, a label, the area itself).
            if (watched == window_ && vertical_) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                QScrollBar* bar = wheel->angleDelta().x() != 0 && horizontal_->isVisible()
                                      ? horizontal_
                                      : vertical_;
                if (bar->isVisible()) {
                    QCoreApplication::sendEvent(bar, event);
                    return true;
                }
            }
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            auto* widget = qobject_cast<QWidget*>(watched);
            // Without bars there is nothing to scroll, and vertical_ is made last, so once it is
            // set horizontal_ exists too. Focus from a mouse click doesn't scroll.
            if (vertical_ && widget && window_->isAncestorOf(widget) &&
                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason))
                ShowControlOf(widget);
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool ClientScroller::IsControl(const QObject* object) const {
    return std::any_of(controls_.begin(), controls_.end(),
                       [object](const QPointer<QWidget>& control) { return control == object; });
}

QSize ClientScroller::Extent() const {
    QSize extent;
    for (const QPointer<QWidget>& control : controls_)
        if (control) {
            // Back to the unscrolled place: a control now at y 180, with the area scrolled by 120,
            // counts as at 300.
            const QRect placed = control->geometry().translated(offset_);
            extent = extent.expandedTo(QSize(placed.right() + 1, placed.bottom() + 1));
        }
    return extent;
}

QSize ClientScroller::Visible() const {
    const int bar = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
    const bool across = horizontal_ && horizontal_->isVisible();
    const bool down = vertical_ && vertical_->isVisible();
    return window_->size() - QSize(down ? bar : 0, across ? bar : 0);
}

void ClientScroller::Update() {
    const QSize extent = Extent();
    const QSize size = window_->size();
    const int bar = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
    bool across = extent.width() > size.width();
    bool down = extent.height() > size.height();
    // One bar's room can call for the other: with bars of 16, an extent of 190 by 150 in a window
    // of 200 by 100 needs the vertical one, which leaves a width of 184, so the horizontal one
    // comes too.
    across = across || (down && extent.width() > size.width() - bar);
    down = down || (across && extent.height() > size.height() - bar);
    // Once made, the bars stay, and the rest must run even when everything fits: it hides them,
    // and their range of 0 to 0 brings the controls back to their places.
    if (!across && !down && !vertical_)
        return;
    if (!vertical_) {
        // Out of the tab order, as a form's own scroll bars are.
        horizontal_ = new QScrollBar(Qt::Horizontal, window_);
        vertical_ = new QScrollBar(Qt::Vertical, window_);
        for (QScrollBar* scrollBar : {horizontal_, vertical_}) {
            scrollBar->setFocusPolicy(Qt::NoFocus);
            scrollBar->setSingleStep(16);
            connect(scrollBar, &QScrollBar::valueChanged, this, &ClientScroller::ScrollToBars);
        }
    }
    const QSize shown = size - QSize(down ? bar : 0, across ? bar : 0);
    horizontal_->setGeometry(0, shown.height(), shown.width(), bar);
    vertical_->setGeometry(shown.width(), 0, bar, shown.height());
    horizontal_->setVisible(across);
    vertical_->setVisible(down);
    horizontal_->raise();
    vertical_->raise();
    horizontal_->setPageStep(std::max(1, shown.width()));
    vertical_->setPageStep(std::max(1, shown.height()));
    horizontal_->setRange(0, across ? extent.width() - shown.width() : 0);
    vertical_->setRange(0, down ? extent.height() - shown.height() : 0);
    ScrollToBars();
}

void ClientScroller::ScrollToBars() {
    const QPoint offset(horizontal_->value(), vertical_->value());
    const QPoint by = offset_ - offset;
    if (by.isNull())
        return;
    // Moving a control can send its Move event at once, while offset_ is still the old one; an
    // Update at that point would measure a wrong extent.
    moving_ = true;
    for (const QPointer<QWidget>& control : controls_)
        if (control)
            control->move(control->pos() + by);
    moving_ = false;
    offset_ = offset;
}

void ClientScroller::ShowControlOf(const QWidget* widget) {
    for (const QPointer<QWidget>& control : controls_) {
        if (!control || (control != widget && !control->isAncestorOf(widget)))
            continue;
        // Already scrolled, so the shown part starts at 0 and the move adds to the bar's value: at
        // y 250, 30 high, with 200 shown, a value of 40 becomes 120. The bar's valueChanged then
        // moves the controls.
        const QRect at = control->geometry();
        const QSize shown = Visible();
        horizontal_->setValue(horizontal_->value() +
                              IntoSight(at.x(), at.width(), 0, shown.width()));
        vertical_->setValue(vertical_->value() + IntoSight(at.y(), at.height(), 0, shown.height()));
        return;
    }
}

}  // namespace framework
