#include "PreviewNetwork.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <string_view>

namespace framework {

namespace {

// How long the program waits for the accessibility bus to name its address.
constexpr int kBusAnswerMs = 2000;

// The accessibility bus's address as Qt's bridge in the preview program will find it: named in
// the environment, else asked of the session bus, where that bus is running.
std::string AccessibilityBusAddress() {
    const QByteArray named = qgetenv("AT_SPI_BUS_ADDRESS");
    if (!named.isEmpty())
        return named.toStdString();
    QDBusConnection session = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.a11y.Bus");
    if (!session.isConnected() || !session.interface()->isServiceRegistered(service))
        return {};
    const QDBusReply<QString> address =
        session.call(QDBusMessage::createMethodCall(service, QStringLiteral("/org/a11y/bus"),
                                                    service, QStringLiteral("GetAddress")),
                     QDBus::Block, kBusAnswerMs);
    // A bus that doesn't answer is one the preview couldn't reach by a path either.
    return address.isValid() ? address.value().toStdString() : std::string("unanswered:");
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Writes `text` whole to the file at `path`; safe after a fork.
bool WriteAll(const char* path, const char* text) noexcept {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t size = strlen(text);
    const bool written = write(fd, text, size) == static_cast<ssize_t>(size);
    return close(fd) == 0 && written;
}

}  // namespace

std::string XDisplaySocketFile(const std::string& display) {
    if (display.rfind('/', 0) == 0)
        return display;
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return {};
    std::string_view host(display.data(), colon);
    // "protocol/host:display": only the unix protocol goes without the network.
    if (const size_t slash = host.find('/'); slash != std::string_view::npos) {
        if (host.substr(0, slash) != "unix")
            return {};
        host.remove_prefix(slash + 1);
    }
    if (!host.empty() && host != "unix")
        return {};
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return "/tmp/.X11-unix/X" + number;
}

bool BusReachedByPath(const std::string& address) {
    if (address.find_first_not_of(" \t") == std::string::npos)
        return true;
    size_t start = 0;
    while (start <= address.size()) {
        const size_t end = std::min(address.find(';', start), address.size());
        const std::string_view entry(address.data() + start, end - start);
        if (entry.rfind("unix:", 0) == 0) {
            size_t key = 5;
            while (key < entry.size()) {
                const size_t next = std::min(entry.find(',', key), entry.size());
                if (entry.substr(key, next - key).rfind("path=", 0) == 0)
                    return true;
                key = next + 1;
            }
        }
        start = end + 1;
    }
    return false;
}

bool PreviewPeersReachedByPaths() {
    const std::string display = qgetenv("DISPLAY").toStdString();
    return (display.empty() || IsSocket(XDisplaySocketFile(display))) &&
           BusReachedByPath(qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString()) &&
           BusReachedByPath(AccessibilityBusAddress());
}

PreviewNetwork::PreviewNetwork(bool own) : own_(own) {
    std::snprintf(userMap_, sizeof userMap_, "%u %u 1\n", geteuid(), geteuid());
    std::snprintf(groupMap_, sizeof groupMap_, "%u %u 1\n", getegid(), getegid());
}

bool PreviewNetwork::Enter(bool& broken) const noexcept {
    broken = false;
    if (!own_)
        return false;
    if (unshare(CLONE_NEWNET) == 0)
        return true;
    // An ordinary user may have a network of their own inside a user namespace of their own.
    if (errno != EPERM || unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    broken = !WriteAll("/proc/self/setgroups", "deny") ||
             !WriteAll("/proc/self/uid_map", userMap_) ||
             !WriteAll("/proc/self/gid_map", groupMap_);
    return !broken;
}

}  // namespace framework
