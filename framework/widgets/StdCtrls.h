// The standard controls: push button, label and one-line text field.
#pragma once

#include <string>

#include "Controls.h"
#include "Events.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace framework {

class TButton : public TControl {
public:
    explicit TButton(TForm& owner);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Runs when the button is pressed, by mouse or keyboard.
    TNotifyEvent OnClick;

private:
    QPushButton* button_;
};

// A caption on one line, the label's size following it; the label takes no keyboard focus.
class TLabel : public TControl {
public:
    explicit TLabel(TForm& owner);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

private:
    QLabel* label_;
};

class TEdit : public TControl {
public:
    explicit TEdit(TForm& owner);

    std::string Text() const;
    void SetText(const std::string& text);

private:
    QLineEdit* edit_;
};

}  // namespace framework
