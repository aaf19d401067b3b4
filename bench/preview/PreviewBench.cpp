// The preview as the user meets it: from pressing "Просмотр результата" on the main window to
// the page's first paint on the screen, for the program's first preview and for those after it, and
// what the program and the engine's processes hold in memory before and after the first one.
//
// Each iteration runs the program afresh in a child process (this executable with --child),
// since the engine starts once per process. Needs an X server: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "ChildBenchmark.h"
#include "Document.h"
#include "PreviewTestSupport.h"
#include "ProcessTree.h"
#include "TagLibraryFiles.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

constexpr int kPreviews = 6;

struct ChildReport {
    std::vector<double> previewSeconds;  // the first preview, then the later ones
    preview_test::ProcessTreeUsage before, after;
};

// Waits, running the event loop, until the screen shows `colour` in the middle of `view`.
bool WaitForPaint(const QWidget* view, const QColor& colour) {
    QElapsedTimer waited;
    waited.start();
    while (preview_test::ScreenColourAt(view) != colour) {
        QCoreApplication::processEvents();
        if (waited.elapsed() > 30000)
            return false;
    }
    return true;
}

void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The program as its entry builds it, in a folder with a small tag library; then the page is
// saved anew in a colour of its own before each press of the preview button.
int RunChild(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    framework::TApplication application(argc, argv);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    if (!testsupport::WriteTagLibrary(folder, {.names = "p\r\n", .templates = "<p></p>\r\n"}) ||
        chdir(folder.c_str()) != 0)
        return 2;
    const std::string page = folder + "/page.html";
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    Form1->Show();
    Settle(500);  // start-up done, the event loop idle
    ChildReport report;
    report.before = preview_test::MeasureProcessTree();
    for (int i = 0; i < kPreviews; ++i) {
        const QColor colour(QColor::fromHsv(i * 50, 200, 200).rgb());
        if (!preview_test::WriteFile(page, preview_test::ColourPage(colour)))
            return 2;
        Form1->SaveDialog1->SetFileName(page);  // as a confirmed save leaves it
        document::LastActionWasSave = true;
        QElapsedTimer pressed;
        pressed.start();
        QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
        if (!WaitForPaint(preview_test::ViewOf(*Form2->WebBrowser1), colour))
            return 3;
        report.previewSeconds.push_back(pressed.nsecsElapsed() / 1e9);
        if (i == 0) {
            Settle(1000);
            report.after = preview_test::MeasureProcessTree();
        }
    }
    for (double seconds : report.previewSeconds)
        std::printf("%.9f ", seconds);
    for (const auto& usage : {report.before, report.after})
        std::printf("%d %d %ld %ld ", usage.processes, usage.engineProcesses, usage.rssKb,
                    usage.pssKb);
    std::printf("\n");
    return 0;
}

bool RunFreshProgram(ChildReport& report) {
    const std::string line = bench_support::ChildReportLine();
    if (line.empty())
        return false;
    std::istringstream in(line);
    report.previewSeconds.resize(kPreviews);
    for (double& seconds : report.previewSeconds)
        in >> seconds;
    for (auto* usage : {&report.before, &report.after})
        in >> usage->processes >> usage->engineProcesses >> usage->rssKb >> usage->pssKb;
    return bool(in);
}

void SetMemoryCounters(benchmark::State& state, const ChildReport& report) {
    using benchmark::Counter;
    state.counters["engine_procs_before"] = report.before.engineProcesses;
    state.counters["engine_procs_after"] = report.after.engineProcesses;
    state.counters["rss_MB_before"] = report.before.rssKb / 1024.0;
    state.counters["rss_MB_after"] = report.after.rssKb / 1024.0;
    state.counters["pss_MB_before"] = report.before.pssKb / 1024.0;
    state.counters["pss_MB_after"] = report.after.pssKb / 1024.0;
}

// Manual time: the first preview of a program just started.
void BM_FirstPreview(benchmark::State& state) {
    ChildReport report;
    for (auto _ : state) {
        if (!RunFreshProgram(report)) {
            state.SkipWithError("the child program failed");
            return;
        }
        state.SetIterationTime(report.previewSeconds.front());
    }
    SetMemoryCounters(state, report);
}

// Manual time: a preview after the first (the engine running), of the page saved anew.
void BM_LaterPreview(benchmark::State& state) {
    ChildReport report;
    for (auto _ : state) {
        if (!RunFreshProgram(report)) {
            state.SkipWithError("the child program failed");
            return;
        }
        double later = 0;
        for (size_t i = 1; i < report.previewSeconds.size(); ++i)
            later += report.previewSeconds[i];
        state.SetIterationTime(later / (report.previewSeconds.size() - 1));
        state.counters["second_preview_ms"] = report.previewSeconds[1] * 1e3;
    }
}

}  // namespace

BENCHMARK(BM_FirstPreview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterPreview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (bench_support::IsChild(argc, argv))
        return RunChild(argc, argv);
    return bench_support::RunBenchmarks(argc, argv);
}
