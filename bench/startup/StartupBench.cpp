// Start-up to the main window shown and idle, in a fresh process per sample: Tagpad on the
// bundled library and on a 100,000-tag library, and as baselines in the same run a bare Qt
// window of the same size and the same main window built from stock Qt widgets on the bundled
// library; on Qt's offscreen platform, and (the "_X" rows, when there is a
// display) on the X server as users see it, under its window manager. Each sample's peak
// memory is counted with that of any process the program started (the browser engine's
// helpers); the idle memory is the program's resident set once it is idle.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TagLibraryFiles.h"

namespace {

struct Sample {
    double seconds = 0;
    double peakKb = 0;
    double idleKb = 0;
    int helpers = 0;
};

enum class Display { kOffscreen, kX };

// Starts `program` in `directory`, times it to its "idle" line, then reads its memory line and
// waits for its end.
Sample Launch(const std::string& program, const std::string& directory, Display display) {
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", display == Display::kX ? "xcb" : "offscreen", 1);
        // The libraries' file names are UTF-8: the locale must say so.
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    auto idle = start;
    char buffer[256];
    pollfd wait{out[0], POLLIN, 0};
    while (poll(&wait, 1, 60000) > 0) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        const bool wasIdle = output.find("idle\n") != std::string::npos;
        output.append(buffer, static_cast<size_t>(got));
        if (!wasIdle && output.find("idle\n") != std::string::npos)
            idle = std::chrono::steady_clock::now();
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);

    long selfKb = 0, childrenKb = 0, idleKb = 0;
    int helpers = 0;
    const size_t memory = output.find("memory ");
    if (idle == start || memory == std::string::npos ||
        std::sscanf(output.c_str() + memory, "memory %ld %ld %d %ld", &selfKb, &childrenKb,
                    &helpers, &idleKb) != 4 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " did not come to idle: \"" + output + "\"");
    return {std::chrono::duration<double>(idle - start).count(),
            static_cast<double>(selfKb + childrenKb), static_cast<double>(idleKb), helpers};
}

// A folder removed with everything in it at the end of the run.
struct TemporaryFolder {
    TemporaryFolder() {
        char name[] = "/tmp/tagpad-bench-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("mkdtemp");
        path = name;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

// A library of `tags` names and templates; descriptions are read only on selection.
std::string GeneratedLibrary(int tags) {
    static TemporaryFolder folder;
    static std::string directory;
    if (!directory.empty())
        return directory;
    testsupport::TagLibraryFiles library{.names = "", .templates = "", .descriptions = {{}}};
    char line[128];
    for (int i = 0; i < tags; ++i) {
        std::snprintf(line, sizeof line, "tag%06d\r\n", i);
        *library.names += line;
        std::snprintf(line, sizeof line, "<tag%06d id=\"\" class=\"\"></tag%06d>\r\n", i, i);
        *library.templates += line;
    }
    if (!testsupport::WriteTagLibrary(folder.path, library))
        throw std::runtime_error("tag library");
    directory = folder.path;
    return directory;
}

void Measure(benchmark::State& state, const std::string& program, const std::string& directory,
             Display display) {
    double peakKb = 0, idleKb = 0;
    int helpers = 0;
    for (auto _ : state) {
        const Sample sample = Launch(program, directory, display);
        state.SetIterationTime(sample.seconds);
        peakKb += sample.peakKb;
        idleKb += sample.idleKb;
        helpers = std::max(helpers, sample.helpers);
    }
    state.counters["peak_rss_mb"] =
        benchmark::Counter(peakKb / 1024, benchmark::Counter::kAvgIterations);
    state.counters["idle_rss_mb"] =
        benchmark::Counter(idleKb / 1024, benchmark::Counter::kAvgIterations);
    state.counters["helper_processes"] = helpers;
}

void BareWindow(benchmark::State& state, Display display) {
    Measure(state, BARE_WINDOW_PROBE, TAGPAD_BUNDLED_LIBRARY, display);
}
void StockWindow(benchmark::State& state, Display display) {
    Measure(state, STOCK_WINDOW_PROBE, TAGPAD_BUNDLED_LIBRARY, display);
}
void BundledLibrary(benchmark::State& state, Display display) {
    Measure(state, TAGPAD_PROBE, TAGPAD_BUNDLED_LIBRARY, display);
}
void HundredThousandTags(benchmark::State& state, Display display) {
    Measure(state, TAGPAD_PROBE, GeneratedLibrary(100000), display);
}

// The programs one after the other, for each display: the baselines first.
void Register(const std::string& suffix, Display display) {
    const std::pair<const char*, void (*)(benchmark::State&, Display)> programs[] = {
        {"BM_StartupBareWindow", BareWindow},
        {"BM_StartupStockWindow", StockWindow},
        {"BM_StartupTagpad_BundledLibrary", BundledLibrary},
        {"BM_StartupTagpad_100kTags", HundredThousandTags}};
    for (const auto& [name, run] : programs)
        benchmark::RegisterBenchmark((name + suffix).c_str(), run, display)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
}

}  // namespace

int main(int argc, char** argv) {
    Register("", Display::kOffscreen);
    if (getenv("DISPLAY"))
        Register("_X", Display::kX);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
