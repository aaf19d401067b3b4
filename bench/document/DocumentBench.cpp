// The document on a 100 MB page: opening it into the editor pane beside reading its bytes
// plainly, saving it (renamed over the old file, and written in place) beside writing the same
// bytes plainly, with and without waiting for the disk, a line appended at its end and a
// character typed at its end, each beside the same on a 1 KB page. The typing runs with a
// screen reader's view of the pane in use, so that any cost growing with the document shows.
// The first key and a burst of keys right after an open, against the same on a 1 KB page and on
// a 4 KB page that fills the pane, and an open's peak memory are measured at 1 GB too. The pages
// are made in /tmp (about 1.2 GB) for the run; the 1 GB rows are left out when /tmp lacks the room
// or TAGPAD_BENCH_NO_GIGABYTE is set.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "Document.h"
#include "Form.h"
#include "Memo.h"

namespace {

constexpr size_t kBig = 100'000'000;
constexpr size_t kHuge = 1'000'000'000;
constexpr size_t kSmall = 1'000;
// The smallest page whose end fills the pane as a large one's does: a key's repaint draws as
// many lines at its end. A 1 KB page is shorter than the pane.
constexpr size_t kFullPane = 4'000;
constexpr size_t kBurst = 50;

class BenchForm : public framework::TForm {
public:
    BenchForm() : TForm("Bench"), memo(*this) {
        memo.SetBounds(0, 24, 889, 433);
        SetOuterSize(902, 693);
        Show();
        QApplication::processEvents();
    }
    framework::TMemo memo;
};

// A hand-written page: tags, attributes, Latin and Cyrillic text, CR LF line ends.
std::string Page(size_t size) {
    std::string page;
    page.reserve(size + 200);
    for (long i = 0; page.size() < size; ++i) {
        page += "<p class=\"para\" id=\"p" + std::to_string(i) +
                "\">Some text of a paragraph, и немного русского текста.</p>\r\n";
    }
    page.resize(size - 2);
    page += "\r\n";
    return page;
}

// Named for the process, so that runs side by side don't share or remove each other's pages.
std::string PagePath(size_t size) {
    return "/tmp/tagpad-bench-page-" + std::to_string(::getpid()) + "-" + std::to_string(size);
}

// Large pages are written as copies of one 10 MB page, so that making them takes little memory.
void MakePage(size_t size) {
    constexpr size_t kPiece = 10'000'000;
    std::ofstream file(PagePath(size), std::ios::binary);
    if (size <= kPiece || size % kPiece != 0) {
        file << Page(size);
        return;
    }
    const std::string piece = Page(kPiece);
    for (size_t written = 0; written < size; written += kPiece)
        file << piece;
}

bool RoomForHugePage() {
    if (std::getenv("TAGPAD_BENCH_NO_GIGABYTE"))
        return false;
    struct statvfs disk {};
    return ::statvfs("/tmp", &disk) == 0 &&
           static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize) > 3.0 * kHuge;
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// Starts a new peak: the process's high-water mark drops to what it holds now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_OpenDocument(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchForm form;
    double peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form.memo.Lines().SetText({});
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        form.memo.Lines().LoadFromFile(PagePath(size));
        QApplication::processEvents();  // laid out and painted
        state.PauseTiming();
        peakKb = std::max(peakKb, static_cast<double>(StatusKb("VmHWM:") - before));
        state.ResumeTiming();
    }
    state.counters["peak_over_file"] = peakKb * 1024 / static_cast<double>(size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ReadPlain(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::string bytes(size, '\0');
        const int fd = ::open(PagePath(size).c_str(), O_RDONLY | O_CLOEXEC);
        size_t got = 0;
        for (ssize_t n; got < size && (n = ::read(fd, bytes.data() + got, size - got)) > 0;)
            got += n;
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
        if (got != size)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Saves over an existing file; `inPlace` gives it a second name, so that the save writes it in
// place (keeping a synced copy of the old bytes meanwhile) instead of renaming a new file over it.
void SaveDocument(benchmark::State& state, bool inPlace) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchForm form;
    form.memo.Lines().LoadFromFile(PagePath(size));
    const std::string target = PagePath(size) + (inPlace ? ".in-place" : ".saved");
    const std::string link = target + ".link";
    form.memo.Lines().SaveToFile(target);
    if (inPlace && ::link(target.c_str(), link.c_str()) != 0)
        state.SkipWithError("no second name");
    for (auto _ : state)
        form.memo.Lines().SaveToFile(target);
    std::remove(target.c_str());
    std::remove(link.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_SaveDocument(benchmark::State& state) {
    SaveDocument(state, false);
}
void BM_SaveInPlace(benchmark::State& state) {
    SaveDocument(state, true);
}

// The same bytes written over a file in place; `synced` waits for them to reach the disk, as
// every save does.
void WritePlain(benchmark::State& state, bool synced) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string bytes = Page(size);
    const std::string target = PagePath(size) + ".plain";
    for (auto _ : state) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t put = 0;
        for (ssize_t n; put < size && (n = ::write(fd, bytes.data() + put, size - put)) > 0;)
            put += n;
        if (synced)
            ::fdatasync(fd);
        ::close(fd);
        if (put != size)
            state.SkipWithError("short write");
    }
    std::remove(target.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_WritePlain(benchmark::State& state) {
    WritePlain(state, false);
}
void BM_WritePlainSynced(benchmark::State& state) {
    WritePlain(state, true);
}

void BM_AppendLine(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchForm form;
    form.memo.Lines().LoadFromFile(PagePath(size));
    QApplication::processEvents();
    for (auto _ : state) {
        form.memo.Lines().Add("<a href=\"page.html\" title=\"\" target=\"_blank\">ссылка</a>");
        QApplication::processEvents();  // scrolled to the new line and painted
    }
}

void BM_TypeCharacter(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchForm form;
    form.memo.Lines().LoadFromFile(PagePath(size));
    QWidget* pane = form.memo.Widget();
    pane->setFocus();
    // A screen reader reads the pane: from now on it is told of every change.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(pane);
    benchmark::DoNotOptimize(reader->textInterface()->characterCount());
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(pane, &end);
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(pane, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(pane, &release);
        QApplication::processEvents();  // the change told and painted
    }
}

// Keys typed at the end of a page just opened: the first key, or a burst of them, pays for
// any room the pane's storage lacks.
void TypeAfterOpen(benchmark::State& state, size_t keys) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchForm form;
    QWidget* pane = form.memo.Widget();
    pane->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        form.memo.Lines().SetText({});
        form.memo.Lines().LoadFromFile(PagePath(size));
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(pane, &end);
        QApplication::processEvents();
        state.ResumeTiming();
        for (size_t key = 0; key < keys; ++key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
            QApplication::sendEvent(pane, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
            QApplication::sendEvent(pane, &release);
            QApplication::processEvents();  // painted
        }
    }
}

void BM_FirstKey(benchmark::State& state) {
    TypeAfterOpen(state, 1);
}
void BM_KeyBurst(benchmark::State& state) {
    TypeAfterOpen(state, kBurst);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bool huge = RoomForHugePage();
    MakePage(kBig);
    MakePage(kSmall);
    MakePage(kFullPane);
    if (huge)
        MakePage(kHuge);

    const auto add = [](const char* name, void (*function)(benchmark::State&),
                        benchmark::TimeUnit unit) {
        return benchmark::RegisterBenchmark(name, function)->Unit(unit)->UseRealTime();
    };
    add("BM_OpenDocument", BM_OpenDocument, benchmark::kMillisecond)->Arg(kBig)->Iterations(5);
    if (huge)
        add("BM_OpenDocument", BM_OpenDocument, benchmark::kMillisecond)->Arg(kHuge)->Iterations(2);
    add("BM_ReadPlain", BM_ReadPlain, benchmark::kMillisecond)->Arg(kBig);
    // Writes wait for the disk at times: enough of them to even that out.
    add("BM_SaveDocument", BM_SaveDocument, benchmark::kMillisecond)->Arg(kBig)->MinTime(3);
    add("BM_SaveInPlace", BM_SaveInPlace, benchmark::kMillisecond)->Arg(kBig)->MinTime(3);
    add("BM_WritePlain", BM_WritePlain, benchmark::kMillisecond)->Arg(kBig)->MinTime(3);
    add("BM_WritePlainSynced", BM_WritePlainSynced, benchmark::kMillisecond)->Arg(kBig)->MinTime(3);
    add("BM_AppendLine", BM_AppendLine, benchmark::kMicrosecond)->Arg(kSmall)->Arg(kBig);
    add("BM_TypeCharacter", BM_TypeCharacter, benchmark::kMicrosecond)->Arg(kSmall)->Arg(kBig);
    // Each iteration opens the page afresh: few of them for the large ones.
    using Typing = void (*)(benchmark::State&);
    for (const auto& [name, function] :
         {std::pair<const char*, Typing>{"BM_FirstKey", BM_FirstKey},
          std::pair<const char*, Typing>{"BM_KeyBurst", BM_KeyBurst}}) {
        add(name, function, benchmark::kMicrosecond)->Arg(kSmall)->Iterations(20);
        add(name, function, benchmark::kMicrosecond)->Arg(kFullPane)->Iterations(20);
        add(name, function, benchmark::kMicrosecond)->Arg(kBig)->Iterations(5);
        if (huge)
            add(name, function, benchmark::kMicrosecond)->Arg(kHuge)->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const size_t size : {kBig, kHuge, kSmall, kFullPane})
        std::remove(PagePath(size).c_str());
    return 0;
}
