// Whether the window system Qt is about to be started on answers, asked before Qt is: Qt ends
// a program that finds none with an abort and a long message about reinstalling it.
#pragma once

#include <optional>
#include <string>

namespace framework {

// Empty when the platform Qt will use (QT_QPA_PLATFORM, or "-platform" among `argv`; by
// default an X or a Wayland display) has a display that answers, or is one not probed here
// (offscreen, say); else the reason, in one line, for the program called `program`.
std::optional<std::string> NoDisplayReason(const std::string& program, int argc, char** argv);

}  // namespace framework
