// A long session of real work on the program as shipped, as its user does it: the program
// itself (the preview window and the engine in the preview program it starts), driven with X
// input under the window manager, read by an accessibility client on the AT-SPI bus as a screen
// reader reads it, its own file dialogs answered by typing (session-driver.py beside this file
// says what a cycle does). A 40 KB page grows by a template each cycle. What counts is how the
// program's memory, every process of it, after 1,000 cycles compares with its memory after 50,
// when the caches and the engine have settled: a session must not grow the program without
// bound. The same cycles without the preview beside them.
//
// Needs an X server with a window manager (bench/startup/with-window-manager) under xvfb-run;
// the benchmark runs itself again on a session bus of its own with the accessibility bus on it.
// TAGPAD_BENCH_CYCLES sets a shorter session, TAGPAD_BENCH_TRACE_EVERY prints the memory every
// so many cycles on stderr, and TAGPAD_BENCH_PROGRAM runs another build of the program.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>
#include <sstream>
#include <string>

#include "AccessibilityBus.h"
#include "TagLibraryFiles.h"

namespace {

int Cycles() {
    const int asked = qEnvironmentVariableIntValue("TAGPAD_BENCH_CYCLES");
    return asked > 0 ? asked : 1000;
}

// The session's one line (see session-driver.py), run in a folder of its own holding the tag
// library; empty where it fails.
std::string RunSession(bool preview) {
    QTemporaryDir dir;
    // Each template a style painting the page a colour of its own: the driver sees which
    // cycle's page the preview shows.
    if (!dir.isValid() ||
        !testsupport::WriteTagLibrary(
            dir.path().toStdString(),
            {.names = "p\r\nb\r\n",
             .templates = "<style>body{background:#c02020}</style>\r\n"
                          "<style>body{background:#20c020}</style>\r\n",
             .descriptions = {{{"p", "A paragraph.\r\n"}, {"b", "Bold text.\r\n"}}}}))
        return {};
    const QString program = qEnvironmentVariableIsSet("TAGPAD_BENCH_PROGRAM")
                                ? qEnvironmentVariable("TAGPAD_BENCH_PROGRAM")
                                : QStringLiteral(TAGPAD_PROGRAM);
    const std::string command = "cd '" + dir.path().toStdString() + "' && /usr/bin/python3 '" +
                                SESSION_DRIVER + "' '" + program.toStdString() + "' " +
                                std::to_string(Cycles()) + (preview ? "" : " --no-preview");
    FILE* driver = popen(command.c_str(), "r");
    if (!driver)
        return {};
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, driver) != nullptr;
    return pclose(driver) == 0 && read ? line : std::string();
}

void BM_Session(benchmark::State& state, bool preview) {
    for (auto _ : state) {
        std::istringstream in(RunSession(preview));
        // The main program's resident set, proportional set and own memory, then the same for
        // the rest of its tree, each after cycle 50 and after the last (kB).
        int cycles = 0;
        long figures[6][2] = {};
        in >> cycles;
        for (auto& figure : figures)
            in >> figure[0] >> figure[1];
        if (!in) {
            state.SkipWithError("the session failed");
            return;
        }
        const char* names[6] = {"rss", "pss", "own", "preview_rss", "preview_pss", "preview_own"};
        state.counters["cycles"] = cycles;
        for (int i = 0; i < 6; ++i) {
            state.counters[std::string(names[i]) + "_MB_settled"] = figures[i][0] / 1024.0;
            state.counters[std::string(names[i]) + "_MB_last"] = figures[i][1] / 1024.0;
        }
        // The whole program: the main program and its preview tree.
        for (int i = 0; i < 3; ++i) {
            state.counters[std::string("tree_") + names[i] + "_MB_settled"] =
                (figures[i][0] + figures[i + 3][0]) / 1024.0;
            state.counters[std::string("tree_") + names[i] + "_MB_last"] =
                (figures[i][1] + figures[i + 3][1]) / 1024.0;
        }
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Session, with_preview, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Session, without_preview, false)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (!accessibility_test::OnAccessibilityBus(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
