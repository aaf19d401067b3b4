// The sockets that a process and its descendants hold, as the kernel lists them: which of them
// send or take datagrams (UDP) and which listen for connections (TCP), at which local address.
// Read from /proc, each process in its own network namespace; a socket in a namespace that has
// no address at all (a network of its own whose loopback is down) reaches nothing and nothing
// reaches it, and is left out.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ProcessTree.h"

namespace preview_test {

// One socket: its inode and what it is, by whom ("udp 0100007F:14E9 of QtWebEngineProcess").
struct HeldSocket {
    unsigned long inode = 0;
    std::string what;
    bool operator<(const HeldSocket& other) const { return inode < other.inode; }
};

// The network namespace of a process, as the kernel names it ("net:[4026531840]"); empty where
// it can't be read.
inline std::string NetworkOf(const std::string& pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", error).string();
}

// Whether the network namespace of the process at `proc` ("/proc/PID/") has no address, IPv4 or
// IPv6, nor an interface but loopback.
inline bool NoAddressIn(const std::string& proc) {
    std::ifstream inet4(proc + "net/fib_trie"), inet6(proc + "net/if_inet6"),
        devices(proc + "net/dev");
    if (!inet4 || !inet6 || !devices)
        return false;
    std::string line, last;
    int lines = 0;
    while (std::getline(devices, line))
        ++lines, last = line;
    return inet4.peek() == std::char_traits<char>::eof() &&
           inet6.peek() == std::char_traits<char>::eof() && lines == 3 &&
           last.find_first_not_of(' ') == last.find("lo:");
}

// Every UDP socket and every listening TCP socket of the tree under `root` that can be reached.
inline std::set<HeldSocket> UdpAndListeningSockets(pid_t root = getpid()) {
    std::set<HeldSocket> found;
    for (const auto& [pid, name] : ProcessesUnder(root)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        if (NoAddressIn(proc + "/"))
            continue;
        std::set<unsigned long> own;
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (!error && target.rfind("socket:[", 0) == 0)
                own.insert(std::stoul(target.substr(8)));
        }
        for (const char* table : {"udp", "udp6", "tcp", "tcp6"}) {
            std::ifstream in(proc + "/net/" + table);
            std::string line;
            std::getline(in, line);  // the heading
            while (std::getline(in, line)) {
                std::istringstream fields(line);
                std::string slot, local, remote, state, queues, timer, retransmits, uid;
                unsigned long timeout = 0, inode = 0;
                fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                    uid >> timeout >> inode;
                const bool udp = std::string(table).rfind("udp", 0) == 0;
                if (!own.count(inode) || (!udp && state != "0A"))
                    continue;
                found.insert({inode, std::string(table) + (udp ? " " : " listen ") + local +
                                         (udp ? " to " + remote : std::string()) + " of " + name});
            }
        }
    }
    return found;
}

}  // namespace preview_test
