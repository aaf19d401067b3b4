/*
 * Works out two figures in KiB from what Linux reports under /proc and /sys/fs/cgroup: a memory
 * bound, and what a process tree holds now. PreviewProcess::Start takes the bound once and keeps
 * it, and its WatchMemory compares the tree's total with it on each timer tick. A source that
 * can't be read counts as no limit for the bound and as nothing for the total, so neither figure
 * reports an error.
 */
#include "PreviewMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace framework {

namespace {

// `name` must include the colon, as the number is read right after it: atol skips the blanks and
// stops at the unit, so "MemTotal:  2048 kB" gives 2048. 0 when the file or the field isn't there.
long FieldKb(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    return 0;
}

// The limit in a control group's file, in KiB; none when the file isn't there or says "max".
long LimitKb(const std::filesystem::path& file) {
    std::ifstream in(file);
    unsigned long long bytes = 0;
    if (!(in >> bytes))
        return std::numeric_limits<long>::max();
    return static_cast<long>(
        std::min<unsigned long long>(bytes / 1024, std::numeric_limits<long>::max()));
}

// The least limit of `group` (as /proc/self/cgroup names it) and of each group above it, read
// from `file` in the hierarchy mounted at `root`.
long GroupLimitKb(const std::filesystem::path& root, const std::string& group, const char* file) {
    long least = std::numeric_limits<long>::max();
    // The leading slash has to go, or joining the path to `root` would drop `root`. "/a/b" is
    // tried as "a/b", "a" and then empty, which is the hierarchy's top and ends the loop.
    for (std::filesystem::path at = std::filesystem::path(group).relative_path();;
         at = at.parent_path()) {
        least = std::min(least, LimitKb(root / at / file));
        if (at.empty())
            return least;
    }
}

long ControlGroupLimitKb() {
    long least = std::numeric_limits<long>::max();
    std::ifstream in("/proc/self/cgroup");
    // "id:controllers:path": the memory controller's own hierarchy (version 1), or the unified
    // one (version 2, id 0 and no controllers).
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::istringstream list(controllers);
        bool memory = false;
        for (std::string controller; std::getline(list, controller, ',');)
            memory = memory || controller == "memory";
        if (memory)
            least = std::min(least,
                             GroupLimitKb("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
        else if (controllers.empty() && line.rfind("0:", 0) == 0)
            least = std::min(least, GroupLimitKb("/sys/fs/cgroup", path, "memory.max"));
    }
    return least;
}

}  // namespace

long PreviewMemoryBoundKb() {
    long least = FieldKb("/proc/meminfo", "MemTotal:");
    // A missing field reads as 0, which would otherwise win every min below.
    if (least <= 0)
        least = std::numeric_limits<long>::max();
    least = std::min(least, ControlGroupLimitKb());
    rlimit resident{};
    if (getrlimit(RLIMIT_RSS, &resident) == 0 && resident.rlim_cur != RLIM_INFINITY)
        least = std::min<long>(least, static_cast<long>(resident.rlim_cur / 1024));
    return least / 2;
}

long ProcessTreeMemoryKb(pid_t root) {
    long total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const std::string proc = "/proc/" + std::to_string(pending.back());
        pending.pop_back();
        std::ifstream status(proc + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("RssAnon:", 0) == 0 || line.rfind("RssShmem:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
        std::error_code error;
        // Children are listed under the thread that started them, so every thread's list is read.
        // With `error` given, a process that has ended meanwhile yields no entries instead of an
        // exception.
        for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child; children >> child;)
                pending.push_back(child);
        }
    }
    return total;
}

}  // namespace framework
