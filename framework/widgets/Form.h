// A top-level window holding controls at fixed design positions.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace framework {

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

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

protected:
    explicit TForm(const std::string& caption);

private:
    class Window;
    std::unique_ptr<Window> window_;
};

}  // namespace framework
