// A long session of real work through the main window's buttons: insert a template, save the
// page through the save dialog, preview it, close the preview, open the page again through the
// open dialog; the same cycles without the preview beside them. What counts is how the
// program's memory after 1,000 cycles compares with its memory after 50, when the caches and
// the engine have settled: a session must not grow the program without bound.
//
// Each benchmark runs the program afresh in a child process (this executable with --child),
// which prints its memory after each checkpoint. Needs an X server: run under xvfb-run.
// TAGPAD_BENCH_CYCLES sets a shorter session (for a run under heaptrack, say); with
// TAGPAD_BENCH_EXIT_NOW the child ends at once after the last cycle, so that a heap profiler
// names what the session still holds; TAGPAD_BENCH_TRACE=DIR traces the memory (Trace below)
// every 50 cycles, or every TAGPAD_BENCH_TRACE_EVERY.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "AnsiQt.h"
#include "Application.h"
#include "ChildBenchmark.h"
#include "PreviewTestSupport.h"
#include "ProcessTree.h"
#include "TagLibraryFiles.h"
#include "TestDialogs.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

constexpr int kSettled = 50;

int Cycles() {
    const int asked = qEnvironmentVariableIntValue("TAGPAD_BENCH_CYCLES");
    return asked > kSettled ? asked : 1000;
}

long OwnRssKb() {
    return preview_test::detail::ReadField("/proc/self/status", "VmRSS:");
}

void Press(framework::TButton& button) {
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
}

// The file command of `button`, its dialog answered with `path` as a user types it.
bool RunFileCommand(testsupport::ModalAnswerer& answerer, framework::TButton& button,
                    const std::string& path) {
    answerer.Then(testsupport::AnswerFileDialog(framework::ToQString(path), nullptr));
    Press(button);
    return answerer.AllAnswered();
}

bool PreviewAndClose(const std::string& page) {
    if (!preview_test::PressPreviewAndLoad(*Form1->Button4, *Form2->WebBrowser1))
        return false;
    if (preview_test::UrlOf(preview_test::ViewOf(*Form2->WebBrowser1)).toLocalFile() !=
        QString::fromLocal8Bit(page.c_str()))
        return false;
    Form2->Widget()->close();
    QCoreApplication::processEvents();
    return !Form2->Visible();
}

// Where the memory is: the memory map before and after the heap hands its free pages back to
// the system, kept as DIR/CYCLE.smaps and DIR/CYCLE.trimmed, and the heap's own figures (kB).
void Trace(const QString& folder, int cycle) {
    QTest::qWait(1000);
    const QString name = folder + "/" + QString::number(cycle);
    // /proc's files tell no size, so they are read to their end rather than copied.
    const auto keepMap = [](const QString& path) {
        QFile map("/proc/self/smaps");
        QFile kept(path);
        if (map.open(QIODevice::ReadOnly) && kept.open(QIODevice::WriteOnly))
            kept.write(map.readAll());
    };
    const long before = OwnRssKb();
    keepMap(name + ".smaps");
    malloc_trim(0);
    const long after = OwnRssKb();
    keepMap(name + ".trimmed");
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(stderr, "cycle %d rss %ld trimmed %ld heap %zu in use %zu free %zu mapped %zu\n",
                 cycle, before, after, heap.arena / 1024, heap.uordblks / 1024,
                 heap.fordblks / 1024, heap.hblkhd / 1024);
    // Each of the engine's processes by its kind (renderer, GPU, utility), what it holds (kB).
    for (const preview_test::ProcessUsage& process : preview_test::MeasureEachProcess())
        std::fprintf(stderr, "cycle %d pid %d %s rss %ld pss %ld anon %ld\n", cycle, process.pid,
                     process.kind.c_str(), process.rssKb, process.pssKb, process.anonKb);
}

// The program as its entry builds it, in a folder with a small tag library, then the cycles.
// Prints the program's own resident memory (kB) after `kSettled` cycles and after the last,
// then the same for the program with the engine's processes (PSS), then their own memory alone
// (ProcessTreeUsage::ownKb).
int RunChild(int argc, char** argv, bool preview) {
    framework::PrepareBrowserEngine();
    framework::TApplication application(argc, argv);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string page = folder + "/page.html";
    if (!testsupport::WriteTagLibrary(
            folder, {.names = "p\r\nb\r\n",
                     .templates = "<p class=\"\" id=\"\" style=\"\"></p>\r\n<b></b>\r\n",
                     .descriptions = {{{"p", "A paragraph.\r\n"}, {"b", "Bold text.\r\n"}}}}) ||
        !preview_test::WriteFile(page, "<!DOCTYPE html><title>page</title>\r\n") ||
        chdir(folder.c_str()) != 0)
        return 2;
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    Form1->Show();
    if (!QTest::qWaitForWindowExposed(Form1->Widget()))
        return 2;
    auto* tags = static_cast<QListView*>(Form1->ListBox1->Widget());
    QTest::mouseClick(tags->viewport(), Qt::LeftButton, {},
                      tags->visualRect(tags->model()->index(0, 0)).center());
    if (Form1->ListBox1->ItemIndex() != 0)
        return 2;
    testsupport::ModalAnswerer answerer;
    const int cycles = Cycles();
    const QString trace = qEnvironmentVariable("TAGPAD_BENCH_TRACE");
    const int asked = qEnvironmentVariableIntValue("TAGPAD_BENCH_TRACE_EVERY");
    const int traceEvery = asked > 0 ? asked : kSettled;
    long settledKb = 0, settledTreeKb = 0, settledTreeOwnKb = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        Press(*Form1->Button3);
        if (!RunFileCommand(answerer, *Form1->Button1, page))
            return 3;
        if (preview && !PreviewAndClose(page))
            return 4;
        if (!RunFileCommand(answerer, *Form1->Button2, page))
            return 5;
        if (!trace.isEmpty() && (cycle % traceEvery == 0 || cycle == cycles))
            Trace(trace, cycle);
        if (cycle == kSettled || cycle == cycles) {
            QTest::qWait(1000);  // the engine's and the window's deferred work done
            const long own = OwnRssKb();
            const preview_test::ProcessTreeUsage tree = preview_test::MeasureProcessTree();
            if (cycle == kSettled) {
                settledKb = own;
                settledTreeKb = tree.pssKb;
                settledTreeOwnKb = tree.ownKb;
            } else {
                std::printf("%d %ld %ld %ld %ld %ld %ld\n", cycles, settledKb, own, settledTreeKb,
                            tree.pssKb, settledTreeOwnKb, tree.ownKb);
                if (qEnvironmentVariableIsSet("TAGPAD_BENCH_EXIT_NOW")) {
                    std::fflush(stdout);
                    _exit(0);  // what is still held shows as leaked in a heap profiler
                }
            }
        }
    }
    return answerer.boxes.empty() ? 0 : 6;  // no error came
}

void BM_Session(benchmark::State& state, bool preview) {
    for (auto _ : state) {
        const std::string line = bench_support::ChildReportLine(preview ? "preview" : "plain");
        if (line.empty()) {
            state.SkipWithError("the child program failed");
            return;
        }
        std::istringstream in(line);
        int cycles = 0;
        long settled = 0, last = 0, settledTree = 0, lastTree = 0, settledOwn = 0, lastOwn = 0;
        in >> cycles >> settled >> last >> settledTree >> lastTree >> settledOwn >> lastOwn;
        state.counters["cycles"] = cycles;
        state.counters["rss_MB_settled"] = settled / 1024.0;
        state.counters["rss_MB_last"] = last / 1024.0;
        state.counters["growth"] = double(last) / double(settled);
        state.counters["tree_pss_MB_settled"] = settledTree / 1024.0;
        state.counters["tree_pss_MB_last"] = lastTree / 1024.0;
        state.counters["tree_growth"] = double(lastTree) / double(settledTree);
        state.counters["tree_own_MB_settled"] = settledOwn / 1024.0;
        state.counters["tree_own_MB_last"] = lastOwn / 1024.0;
        state.counters["tree_own_growth"] = double(lastOwn) / double(settledOwn);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Session, with_preview, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Session, without_preview, false)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (bench_support::IsChild(argc, argv))
        return RunChild(argc, argv, argc > 2 && std::strcmp(argv[2], "preview") == 0);
    return bench_support::RunBenchmarks(argc, argv);
}
