// A form's client area that scrolls when the window is smaller than its controls' extent, as a
// form of the window framework scrolls on its own: the controls keep their places and sizes on
// the area, and scroll bars along the right and bottom edges move the area under the window.
// While everything fits there are no scroll bars and nothing moves.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <vector>

class QScrollBar;
class QWidget;

namespace framework {

// Lives as a child of `window`; `controls` are the window's children placed on the area.
class ClientScroller : public QObject {
public:
    ClientScroller(QWidget* window, std::vector<QWidget*> controls);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsControl(const QObject* object) const;
    QSize Extent() const;
    // Shows the scroll bars that the window's size needs, with their ranges, and scrolls to them.
    void Update();
    void ScrollToBars();
    // Scrolls the control that holds `widget` into sight, its top left corner first.
    void ShowControlOf(const QWidget* widget);
    QSize Visible() const;

    QWidget* window_;
    std::vector<QPointer<QWidget>> controls_;
    QScrollBar* horizontal_ = nullptr;  // made when first needed
    QScrollBar* vertical_ = nullptr;
    QPoint offset_;  // how far the area is scrolled
    bool moving_ = false;
};

}  // namespace framework
