// The base of the program's windows and controls: a Qt widget placed at design coordinates.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace framework {

class TForm;

// A control on a form, at a fixed place and size in the form's client area. Controls are
// stacked and take the keyboard focus in the order in which they are created.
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

    // The widget behind the control, for the framework and the tests.
    QWidget* Widget() const { return widget_; }

protected:
    // Takes the widget into the form's client area.
    TControl(TForm& owner, QWidget* widget);

private:
    QWidget* widget_;
};

}  // namespace framework
