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
#include <utility>
#include <vector>

namespace preview_test {

struct ProcessTreeUsage {
    int processes = 0;        // the root included
    int engineProcesses = 0;  // QtWebEngineProcess helpers
    long rssKb = 0;           // summed resident sets (shared pages counted in each process)
    long pssKb = 0;           // summed proportional sets (shared pages shared out)
    // Their own memory alone (heaps, stacks, shared memory), shared out among them: unlike the
    // proportional sets, whatever else runs on the machine with the same libraries leaves it be.
    long ownKb = 0;
};

namespace detail {

inline long ReadField(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(name.size()));
    return 0;
}

inline bool IsEngineProcess(const std::string& name) {
    return name.rfind("QtWebEngine", 0) == 0;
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
        if (detail::IsEngineProcess(name))
            ++usage.engineProcesses;
        usage.rssKb += detail::ReadField(proc + "/status", "VmRSS:");
        usage.pssKb += detail::ReadField(proc + "/smaps_rollup", "Pss:");
        usage.ownKb += detail::ReadField(proc + "/smaps_rollup", "Pss_Anon:") +
                       detail::ReadField(proc + "/smaps_rollup", "Pss_Shmem:");
    }
    return usage;
}

// One process of a tree: its kind (the engine's --type, "program" for the root, else its name)
// and its memory.
struct ProcessUsage {
    pid_t pid = 0;
    std::string kind;
    long rssKb = 0, pssKb = 0, anonKb = 0;
};

inline std::vector<ProcessUsage> MeasureEachProcess(pid_t root = getpid()) {
    std::vector<ProcessUsage> each;
    for (const auto& [pid, name] : ProcessesUnder(root)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        ProcessUsage usage{pid, pid == root ? "program" : name};
        std::ifstream in(proc + "/cmdline");
        for (std::string argument; std::getline(in, argument, '\0');)
            if (argument.rfind("--type=", 0) == 0)
                usage.kind = argument.substr(7);
            else if (argument.rfind("--utility-sub-type=", 0) == 0)
                usage.kind += ":" + argument.substr(19);
        const std::string rollup = proc + "/smaps_rollup";
        usage.rssKb = detail::ReadField(rollup, "Rss:");
        usage.pssKb = detail::ReadField(rollup, "Pss:");
        usage.anonKb = detail::ReadField(rollup, "Anonymous:");
        each.push_back(usage);
    }
    return each;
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
