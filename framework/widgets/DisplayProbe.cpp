#include "DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace framework {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The connection, open, when the X display answers; else none.
xcb_connection_t* ConnectToX() {
    if (Environment("DISPLAY").empty())
        return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0)
        return connection;
    xcb_disconnect(connection);
    return nullptr;
}

// As the Wayland client library finds its compositor: WAYLAND_SOCKET, else WAYLAND_DISPLAY (by
// default "wayland-0"), a path or a name in XDG_RUNTIME_DIR.
bool WaylandDisplayAnswers() {
    if (!Environment("WAYLAND_SOCKET").empty())
        return true;
    std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string path = name;
    if (name.front() != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool answers =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return answers;
}

// The platforms Qt will try, in its order: "-platform NAME" wins over QT_QPA_PLATFORM; each
// may list several, separated by ";".
std::vector<std::string> RequestedPlatforms(int argc, char** argv) {
    std::string requested = Environment("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform")
            requested = argv[i + 1];
    }
    // Split by hand: a string stream would set up the C++ library's locales, which nothing
    // else in the program's start needs.
    std::vector<std::string> platforms;
    for (size_t start = 0; start <= requested.size();) {
        const size_t end = std::min(requested.find(';', start), requested.size());
        const std::string platform = requested.substr(start, end - start);
        if (!platform.empty())
            platforms.push_back(platform.substr(0, platform.find(':')));
        start = end + 1;
    }
    return platforms;
}

}  // namespace

DisplayProbe::DisplayProbe(int argc, char** argv) {
    const std::vector<std::string> platforms = RequestedPlatforms(argc, argv);
    bool x = platforms.empty();
    bool wayland = platforms.empty();
    for (const std::string& platform : platforms) {
        if (platform == "xcb") {
            x = true;
        } else if (platform.starts_with("wayland")) {
            wayland = true;
        } else {
            answers_ = true;  // a platform with no display to probe: Qt tells
            return;
        }
    }
    if (x)
        x_ = ConnectToX();
    answers_ = x_ || (wayland && WaylandDisplayAnswers());
}

DisplayProbe::~DisplayProbe() {
    if (x_)
        xcb_disconnect(x_);
}

std::optional<std::string> DisplayProbe::NoDisplayReason(const std::string& program) const {
    if (answers_)
        return std::nullopt;
    const std::string display = Environment("DISPLAY");
    const std::string waylandDisplay = Environment("WAYLAND_DISPLAY");
    if (display.empty() && waylandDisplay.empty())
        return program +
               ": no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return program + ": no display answers (WAYLAND_DISPLAY=" + waylandDisplay +
           ", DISPLAY=" + display + "): no window system to show the windows on";
}

}  // namespace framework
