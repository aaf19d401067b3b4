// What a process and all its descendants are and hold: which of them are the browser engine's
// helper processes and render processes, and their memory. Read from /proc.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace preview_test {

struct ProcessTreeUsage {
    int processes = 0;        // the root included
    int engineProcesses = 0;  // QtWebEngineProcess helpers
    long rssKb = 0;           // summed resident sets (shared pages counted in each process)
    long pssKb = 0;           // summed proportional sets (shared pages shared out)
};

namespace detail {

inline long ReadField(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(name.size()));
    return 0;
}

}  // namespace detail

// Every process of the tree under `root`, the root first, with its name.
inline std::vector<std::pair<pid_t, std::string>> ProcessesUnder(pid_t root = getpid()) {
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pidText = entry.path().filename().string();
        if (pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;  // gone meanwhile
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const size_t open = stat.find('('), close = stat.rfind(')');
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        const pid_t pid = std::stoi(pidText);
        names[pid] = stat.substr(open + 1, close - open - 1);
        children.emplace(parent, pid);
    }
    std::vector<std::pair<pid_t, std::string>> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        found.emplace_back(pid, names[pid]);
        const auto [first, last] = children.equal_range(pid);
        for (auto child = first; child != last; ++child)
            pending.push_back(child->second);
    }
    return found;
}

inline ProcessTreeUsage MeasureProcessTree(pid_t root = getpid()) {
    ProcessTreeUsage usage;
    for (const auto& [pid, name] : ProcessesUnder(root)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        ++usage.processes;
        if (name.rfind("QtWebEngine", 0) == 0)
            ++usage.engineProcesses;
        usage.rssKb += detail::ReadField(proc + "/status", "VmRSS:");
        usage.pssKb += detail::ReadField(proc + "/smaps_rollup", "Pss:");
    }
    return usage;
}

// The browser engine's render processes under `root`.
inline std::set<pid_t> RenderProcesses(pid_t root = getpid()) {
    std::set<pid_t> found;
    for (const auto& [pid, name] : ProcessesUnder(root)) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string command((std::istreambuf_iterator<char>(cmdline)), {});
        if (command.find("--type=renderer") != std::string::npos)
            found.insert(pid);
    }
    return found;
}

}  // namespace preview_test
