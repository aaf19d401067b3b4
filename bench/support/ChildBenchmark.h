// The set-up of a benchmark that runs the program afresh in a child process: this very
// executable, started again with --child (the engine starts once per process).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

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
