// Tests that read the program as a screen reader does: run on a private session bus with the
// accessibility bus started on it, and Qt's AT-SPI bridge on, as when a screen reader runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace accessibility_test {

// Runs the test program again on its own session bus, once the accessibility bus is up there;
// returns only in that second run (or when the first can't start it, with false).
inline bool OnAccessibilityBus(int argc, char** argv) {
    if (std::getenv("TAGPAD_ACCESSIBILITY_BUS"))
        return true;
    ::setenv("TAGPAD_ACCESSIBILITY_BUS", "1", 1);
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    std::vector<char*> command{
        const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), const_cast<char*>("sh"),
        const_cast<char*>("-c"),
        const_cast<char*>("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                          "org.a11y.Bus.GetAddress >/dev/null && exec \"$0\" \"$@\"")};
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);
    ::execvp(command[0], command.data());
    std::perror("dbus-run-session");
    return false;
}

}  // namespace accessibility_test
