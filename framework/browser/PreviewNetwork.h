// The network the preview program runs in: one of its own, whose only interface is its own
// loopback, left down, so that no socket the engine opens for a page reaches anything or can
// be reached, on this machine or off it. What the program needs outside is reached by paths on
// the disk, which the namespace leaves alone: the X display's socket file, Wayland's socket,
// the session and accessibility buses at unix:path= addresses, and the engine's own channels
// (socket pairs). An X display over TCP (ssh -X) or a bus at an abstract address only can't be
// reached from a namespace of its own: there, and where the kernel refuses the namespace, the
// preview program shares the machine's network, the engine's flags alone keeping its pages in
// (PrepareBrowserEngine).
#pragma once

#include <string>

namespace framework {

// The socket file at which an X display name (DISPLAY) is reached without the network:
// "/tmp/.X11-unix/X0" for ":0", "unix:0.1" or "unix/:0"; the name itself for a path. Empty for
// a display over TCP ("localhost:10", "tcp/host:0").
std::string XDisplaySocketFile(const std::string& display);

// Whether a D-Bus client reaches the bus at `address` from a network of its own: one of the
// addresses it tries in turn is a unix:path= socket. True for no address, where nothing is
// lost.
bool BusReachedByPath(const std::string& address);

// Whether the display, the session bus and the accessibility bus, as this program finds them
// now, are all reached by paths: where the preview program may have a network of its own.
bool PreviewPeersReachedByPaths();

// How the preview program will be started, decided in the program before it forks.
class PreviewNetwork {
public:
    explicit PreviewNetwork(bool own);

    // In the new process, before it runs the preview program (only calls that are safe after a
    // fork; the process has one thread): a network namespace of its own, as root plainly, else
    // inside a user namespace where it keeps its user and group ids. False where it stays in the
    // machine's network (not wanted, or the kernel refuses); `broken` is set where it got a user
    // namespace without its ids, where it must not go on.
    bool Enter(bool& broken) const noexcept;

private:
    bool own_ = false;
    // "uid uid 1" and "gid gid 1": the lines of the user namespace's maps, made before the fork.
    char userMap_[40] = {};
    char groupMap_[40] = {};
};

}  // namespace framework
