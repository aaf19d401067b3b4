// Whether the window system Qt is about to be started on answers, asked before Qt is: Qt ends
// a program that finds none with an abort and a long message about reinstalling it.
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace framework {

// Asks the displays of the platform Qt will use (QT_QPA_PLATFORM, or "-platform" among `argv`;
// by default an X or a Wayland display). The X connection it makes stays open as long as the
// probe: keep it until Qt has its own, since an X server resets when its last client leaves
// and the next one waits for that.
class DisplayProbe {
public:
    DisplayProbe(int argc, char** argv);
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    // Empty when a display answers, or when the platform is one not probed here (offscreen,
    // say); else the reason, in one line, for the program called `program`.
    std::optional<std::string> NoDisplayReason(const std::string& program) const;

private:
    xcb_connection_t* x_ = nullptr;
    bool answers_ = false;
};

}  // namespace framework
