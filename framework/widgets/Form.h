// A top-level window holding controls at fixed design positions.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace framework {

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The window of another process that shows a form for this one (the preview's, whose browser
// engine runs in a process of its own): the form's showing, raising and activating go there,
// and the form's own window here is never shown.
class TFormElsewhere {
public:
    virtual ~TFormElsewhere() = default;
    virtual void Show() = 0;
    virtual bool Visible() = 0;
    virtual void BringToFront() = 0;
    virtual void Activate() = 0;
};

// A window in the button-face colour with Tahoma 8 pt (or the default sans-serif), sizeable,
// with the system menu and the minimise and maximise buttons. The system chooses where it first
// appears. Its controls have no layout: they stay where they are put whatever its size.
class TForm {
public:
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    virtual ~TForm();

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void Show();
    void Hide();
    bool Visible() const;

    // The size of the whole window, frame and title bar included. Until the window manager
    // tells the frame's size, the client area takes the whole of it.
    void SetOuterSize(int width, int height);

    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    // The form's window, which the controls are placed on.
    QWidget* Widget() const;

    // From now on the form is shown by `elsewhere` (nullptr: by its own window again), which
    // the form doesn't own.
    void ShowElsewhere(TFormElsewhere* elsewhere) { elsewhere_ = elsewhere; }
    TFormElsewhere* Elsewhere() const { return elsewhere_; }

protected:
    explicit TForm(const std::string& caption);

private:
    class Window;
    std::unique_ptr<Window> window_;
    TFormElsewhere* elsewhere_ = nullptr;
};

}  // namespace framework
