// The preview as the user meets it: from pressing "Просмотр результата" on the main window to
// the page loaded and painted on the screen, for the program's first preview and for those after
// it, and what the program and the engine's processes hold in memory before and after the first
// one. Beside it, the same presses on a bare engine view in a plain window that covers the work
// area, its engine loaded at the first press as the program loads its own.
//
// Each iteration runs the program afresh in a child process (this executable with --child),
// since the engine starts once per process. Needs an X server: run under xvfb-run, with a window
// manager (bench/startup/with-window-manager) as on a desktop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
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

// Qt's setter of the context that the engine's contexts share (see WebBrowser.cpp).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

constexpr int kPreviews = 6;

struct ChildReport {
    std::vector<double> previewSeconds;  // the first preview, then the later ones
    preview_test::ProcessTreeUsage before, after;
};

// The colour that the X server shows in the middle of the work area, which the preview window
// and the yardstick's both cover.
QColor WorkAreaColour() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint middle = screen->availableGeometry().center();
    const QImage pixel = screen->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

// Waits, running the event loop, until the screen shows `colour`, the page's own, in the middle
// of the work area: the page has loaded and been painted. The program's view is in the preview
// program, so the screen is what both are watched by.
bool WaitForLoadAndPaint(const QColor& colour) {
    QElapsedTimer waited;
    waited.start();
    while (WorkAreaColour() != colour) {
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

// The previews of one child: the page saved anew in a colour of its own before each press of
// `button`, each timed from the press to the page loaded and painted on the screen.
int TimePreviews(QWidget* button, const std::string& page,
                 const std::function<void()>& beforePress) {
    Settle(500);  // start-up done, the event loop idle
    ChildReport report;
    report.before = preview_test::MeasureProcessTree();
    for (int i = 0; i < kPreviews; ++i) {
        const QColor colour(QColor::fromHsv(i * 50, 200, 200).rgb());
        if (!preview_test::WriteFile(page, preview_test::ColourPage(colour)))
            return 2;
        beforePress();
        QElapsedTimer pressed;
        pressed.start();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!WaitForLoadAndPaint(colour))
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

// The program as its entry builds it, in a folder with a small tag library: the preview window
// and the engine in the preview program, which the first preview starts.
int RunProgram(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    framework::RunBrowserEngineApart();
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
    return TimePreviews(Form1->Button4->Widget(), page, [&page] {
        Form1->SaveDialog1->SetFileName(page);  // as a confirmed save leaves it
        document::LastActionWasSave = true;
    });
}

// The yardstick: a window of the main window's size with the preview button; its first press
// makes a plain window that covers the work area, shows it, loads the engine and puts a bare
// view in it; each press raises the window and loads the page's file URL.
int RunBareView(int argc, char** argv) {
    framework::PrepareBrowserEngine();  // the same engine flags as the program's
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/page.html";
    QWidget main;
    main.resize(902, 693);
    auto* button = new QPushButton(QStringLiteral("Просмотр результата"), &main);
    button->setGeometry(280, 608, 193, 25);
    main.show();
    std::optional<QWidget> preview;
    QWidget* view = nullptr;
    void (*load)(QWidget*, const QUrl&) = nullptr;
    QObject::connect(button, &QPushButton::clicked, [&] {
        if (!preview) {
            preview.emplace();
            preview->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
            (new QVBoxLayout(&*preview))->setContentsMargins(0, 0, 0, 0);
            preview->show();
            auto* context = new QOpenGLContext;
            if (context->create())
                qt_gl_set_global_share_context(context);
            QLibrary module(QStringLiteral(BARE_ENGINE_VIEW_MODULE));
            const auto create =
                reinterpret_cast<QWidget* (*)(QWidget*)>(module.resolve("BenchBareEngineView"));
            load = reinterpret_cast<void (*)(QWidget*, const QUrl&)>(
                module.resolve("BenchBareEngineLoad"));
            if (!create || !load)
                return;
            view = create(&*preview);
            preview->layout()->addWidget(view);
        }
        preview->raise();
        preview->activateWindow();
        load(view, QUrl::fromLocalFile(QString::fromStdString(page)));
    });
    const int result = TimePreviews(button, page, [] {});
    delete view;  // before its profile's window goes
    return result;
}

int RunChild(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[2], "bare") == 0)
        return RunBareView(argc, argv);
    return RunProgram(argc, argv);
}

bool RunFreshProgram(ChildReport& report, const std::string& arguments = {}) {
    const std::string line = bench_support::ChildReportLine(arguments);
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

// Manual time: the first preview of a program just started (`arguments`: "bare" for the
// yardstick).
void FirstPreview(benchmark::State& state, const std::string& arguments) {
    ChildReport report;
    for (auto _ : state) {
        if (!RunFreshProgram(report, arguments)) {
            state.SkipWithError("the child program failed");
            return;
        }
        state.SetIterationTime(report.previewSeconds.front());
    }
    SetMemoryCounters(state, report);
}

// Manual time: a preview after the first (the engine running), of the page saved anew.
void LaterPreview(benchmark::State& state, const std::string& arguments) {
    ChildReport report;
    for (auto _ : state) {
        if (!RunFreshProgram(report, arguments)) {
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

void BM_FirstPreview(benchmark::State& state) {
    FirstPreview(state, {});
}
void BM_FirstPreviewBareView(benchmark::State& state) {
    FirstPreview(state, "bare");
}
void BM_LaterPreview(benchmark::State& state) {
    LaterPreview(state, {});
}
void BM_LaterPreviewBareView(benchmark::State& state) {
    LaterPreview(state, "bare");
}

}  // namespace

// Each next to its yardstick, the yardstick first.
BENCHMARK(BM_FirstPreviewBareView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPreview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterPreviewBareView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterPreview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (bench_support::IsChild(argc, argv))
        return RunChild(argc, argv);
    return bench_support::RunBenchmarks(argc, argv);
}
