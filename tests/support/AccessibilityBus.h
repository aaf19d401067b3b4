// Tests that read the program as a screen reader does: run on a private session bus with the
// accessibility bus started on it, and Qt's AT-SPI bridge on, as when a screen reader runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace accessibility_test {

// The test program again, run by the shell as $0 "$@", on a session bus whose runtime folder
// (where the accessibility bus puts its sockets) is the test's own, removed once the bus ends.
constexpr const char* kOnOwnBus = R"(runtime=$(mktemp -d) || exit 1
export XDG_RUNTIME_DIR="$runtime"
dbus-run-session -- sh -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null && exec "$0" "$@"' "$0" "$@"
status=$?
rm -rf "$runtime"
exit $status)";

// Runs the test program again on its own session bus, once the accessibility bus is up there;
// returns only in that second run (or when the first can't start it, with false). The bus and
// the daemons it starts (which leave the program's tree) run in a process namespace of the
// test's own, with the program: when the program ends, or is killed, the kernel ends them too.
// An ordinary user gets the namespace inside a user namespace where they keep their user id.
inline bool OnAccessibilityBus(int argc, char** argv) {
    if (std::getenv("TAGPAD_ACCESSIBILITY_BUS"))
        return true;
    ::setenv("TAGPAD_ACCESSIBILITY_BUS", "1", 1);
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    std::vector<const char*> command{"unshare"};
    if (::geteuid() != 0)
        command.push_back("--map-current-user");
    command.insert(command.end(), {"--pid", "--fork", "--mount-proc", "--kill-child", "--", "sh",
                                   "-c", kOnOwnBus});
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);
    ::execvp(command[0], const_cast<char* const*>(command.data()));
    std::perror("unshare");
    return false;
}

}  // namespace accessibility_test
