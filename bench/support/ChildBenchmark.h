// The set-up of a benchmark that runs the program afresh in a child process: this very
// executable, started again with --child (the engine starts once per process).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench_support {

// This executable, for the child processes to start.
inline std::string& SelfProgram() {
    static std::string self;
    return self;
}

// Whether this process was started as a child.
inline bool IsChild(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "--child") == 0;
}

// Starts this executable again as a child, with `arguments` after --child, and returns the one
// line it prints; empty where it can't be started, prints nothing or fails.
inline std::string ChildReportLine(const std::string& arguments = {}) {
    FILE* child =
        popen(("'" + SelfProgram() + "' --child " + arguments + " 2>/dev/null").c_str(), "r");
    if (!child)
        return {};
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    return pclose(child) == 0 && read ? line : std::string();
}

// Runs the benchmarks asked for on the command line.
inline int RunBenchmarks(int argc, char** argv) {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    SelfProgram() = length > 0 ? std::string(path, length) : argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
