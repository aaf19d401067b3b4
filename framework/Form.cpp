/*
 * Wraps a QWidget without a parent as a top-level window. The window is its own client area, so
 * controls become its direct children.
 */
#include "Form.h"

#include <QWidget>

#include "AnsiQt.h"

namespace framework {

TForm::TForm(const std::string& caption) : window_(std::make_unique<QWidget>()) {
    SetCaption(caption);
}

// Defined here because unique_ptr needs the complete QWidget type to delete it.
TForm::~TForm() = default;

std::string TForm::Caption() const { return FromQString(window_->windowTitle()); }
void TForm::SetCaption(const std::string& caption) { window_->setWindowTitle(ToQString(caption)); }
void TForm::Show() { window_->show(); }
void TForm::Hide() { window_->hide(); }
bool TForm::Visible() const { return window_->isVisible(); }
QWidget* TForm::Widget() const { return window_.get(); }
QWidget* TForm::ClientArea() const { return window_.get(); }

}  // namespace framework
