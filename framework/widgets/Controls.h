// The base of the program's windows and controls: a Qt widget placed at design coordinates.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace framework {

class TForm;

// A control on a form, at a fixed place and size in the form's client area. Controls are
// stacked (a later one above an earlier one) and take the keyboard focus in the order in which
// they are created; they keep their place when the form is resized.
class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    bool Visible() const;

    // The control's name in the program ("Button1"): the widget's object name. Screen readers
    // never hear it.
    std::string Name() const;
    void SetName(const std::string& name);

    // What a screen reader announces the control as. A button or label that has none is
    // announced by its caption, as it is seen; a text field, pane or list should be given one
    // that says what it holds.
    std::string AccessibleName() const;
    void SetAccessibleName(const std::string& name);

    // The widget behind the control, for the framework and the tests.
    QWidget* Widget() const { return widget_; }

protected:
    // Takes the widget into the form's client area.
    TControl(TForm& owner, QWidget* widget);
    // Deletes the widget now, unless the form already has; for a control whose widget reads
    // from the control's own members.
    void DestroyWidget();

private:
    QWidget* widget_;
    // Follows the widget, which the form may delete first.
    struct Guard;
    std::unique_ptr<Guard> guard_;
};

}  // namespace framework
