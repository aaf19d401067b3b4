/*
 * Wraps Qt's push button, label and line edit as controls: each constructor hands a new widget to
 * TControl and keeps a typed pointer to it, through which captions and text pass, converted
 * between byte strings and QString.
 */
#include "StdCtrls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "AnsiQt.h"

namespace framework {

TButton::TButton(TForm& owner)
    : TControl(owner, new QPushButton), button_(static_cast<QPushButton*>(Widget())) {
    // In a QDialog, an auto-default button can become the one Enter presses.
    button_->setAutoDefault(false);
    // OnClick is read at each click, so a handler assigned later still runs.
    QObject::connect(button_, &QPushButton::clicked, [this] { Fire(OnClick); });
}

std::string TButton::Caption() const {
    return FromQString(button_->text());
}
void TButton::SetCaption(const std::string& caption) {
    button_->setText(ToQString(caption));
}

TLabel::TLabel(TForm& owner) : TControl(owner, new QLabel), label_(static_cast<QLabel*>(Widget())) {
    // Shown as it is: a directory's name may hold "<", "&" or anything else.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(false);
    label_->setFocusPolicy(Qt::NoFocus);
}

std::string TLabel::Caption() const {
    return FromQString(label_->text());
}

void TLabel::SetCaption(const std::string& caption) {
    label_->setText(ToQString(caption));
    // Setting text doesn't resize the widget, so a longer caption would be cut off.
    label_->resize(label_->sizeHint());
}

TEdit::TEdit(TForm& owner)
    : TControl(owner, new QLineEdit), edit_(static_cast<QLineEdit*>(Widget())) {}

std::string TEdit::Text() const {
    return FromQString(edit_->text());
}
void TEdit::SetText(const std::string& text) {
    edit_->setText(ToQString(text));
}

}  // namespace framework
