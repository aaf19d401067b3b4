#include "Controls.h"

#include <QPointer>
#include <QWidget>

#include "AnsiQt.h"
#include "Form.h"

namespace framework {

struct TControl::Guard {
    QPointer<QWidget> widget;
};

TControl::TControl(TForm& owner, QWidget* widget)
    : widget_(widget), guard_(std::make_unique<Guard>(Guard{widget})) {
    widget_->setParent(owner.Widget());
    widget_->show();
}

// The form's widget owns the control's widget; a control that goes before its form takes its
// widget with it, so that nothing on the screen outlives the object behind it.
TControl::~TControl() {
    DestroyWidget();
}

void TControl::DestroyWidget() {
    delete guard_->widget.data();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

int TControl::Left() const {
    return widget_->x();
}
int TControl::Top() const {
    return widget_->y();
}
int TControl::Width() const {
    return widget_->width();
}
int TControl::Height() const {
    return widget_->height();
}
bool TControl::Visible() const {
    return widget_->isVisible();
}

std::string TControl::Name() const {
    return FromQString(widget_->objectName());
}

void TControl::SetName(const std::string& name) {
    widget_->setObjectName(ToQString(name));
}

std::string TControl::AccessibleName() const {
    return FromQString(widget_->accessibleName());
}

void TControl::SetAccessibleName(const std::string& name) {
    widget_->setAccessibleName(ToQString(name));
}

}  // namespace framework
