/*
 * Places a Qt widget on a form's client area and passes its geometry through, keeping no copy of
 * it.
 */
#include "Controls.h"

#include <QWidget>

#include "Form.h"

namespace framework {

TControl::TControl(TForm& owner, QWidget* widget) : widget_(widget) {
    widget_->setParent(owner.ClientArea());
    // setParent hides a widget, so it has to be shown again.
    widget_->show();
}

TControl::~TControl() = default;  // the form's widget owns and deletes the control's widget

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
// False while the form itself is hidden, even for a control that was shown.
bool TControl::Visible() const { return widget_->isVisible(); }

}  // namespace framework
