// The two text rules over a 100 MB page, beside a plain memchr count of its line feeds, and a
// million-line tag list. The files are made in a temporary folder at start and removed at the
// end. Each rule is measured twice: from the file (the read included, as the program runs it;
// the count reads the file the same way) and over bytes already in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "FileBytes.h"
#include "Files.h"
#include "Strings.h"
#include "TextBuffer.h"
#include "TextRules.h"

namespace {

// Binary megabytes: 100 × 2^20 = 104,857,600 bytes.
constexpr size_t kPageBytes = 100u << 20;
constexpr int kTagListLines = 1000000;

// HTML-like lines of about 60 bytes, each ended by `lineEnd`, up to `size` bytes.
std::string PageText(size_t size, const char* lineEnd) {
    // Each pattern takes exactly one size_t, the line number, since PageText passes a single
    // argument to whichever pattern n % 4 picks.
    static const char* const kLines[] = {
        "  <p class=\"note\">Paragraph %07zu of the page, in plain words.</p>",
        "  <a href=\"chapter-%07zu.html\" title=\"Next chapter\">Next</a>",
        "    <li><b>Item %07zu</b>: a short description</li>",
        "<td align=\"right\">%07zu</td><td>cell</td><td>cell</td>",
    };
    std::string text;
    // The loop stops only once size is reached or passed; the slack takes the last line's
    // overshoot without a reallocation.
    text.reserve(size + 128);
    char line[128];
    for (size_t n = 0; text.size() < size; ++n) {
        // snprintf returns the length without the terminator, so append copies just the
        // characters. For n = 5 the pattern is number 1 and the line carries 0000005.
        const int length = std::snprintf(line, sizeof line, kLines[n % 4], n);
        text.append(line, static_cast<size_t>(length)).append(lineEnd);
    }
    // Cuts the overshoot, so the page is exactly size bytes and may stop in the middle of a line.
    text.resize(size);
    return text;
}

std::string TagListText() {
    std::string text;
    char line[32];
    // Tags run from tag000000 to tag999999 at 11 bytes a line, 11,000,000 bytes in all.
    for (int n = 0; n < kTagListLines; ++n) {
        const int length = std::snprintf(line, sizeof line, "tag%06d\r\n", n);
        text.append(line, static_cast<size_t>(length));
    }
    return text;
}

class Files {
public:
    Files() {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/tagpad-text-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        crlf = Write("page-crlf.html", PageText(kPageBytes, "\r\n"));
        lf = Write("page-lf.html", PageText(kPageBytes, "\n"));
        tagList = Write("tags.txt", TagListText());
    }
    ~Files() { std::filesystem::remove_all(folder_); }

    std::string crlf, lf, tagList;

private:
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // fclose is checked as well because buffered bytes may be written only then, and a full
        // disk would show up there.
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0)
            throw std::runtime_error("can't write " + path);
        return path;
    }

    std::string folder_;
};

size_t CountLineFeeds(const std::string& bytes) {
    size_t count = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // Each search starts just past the last hit. For "a\nb\n" the hits are at 1 and 3; then p
    // equals end, the length is 0 and memchr returns null, which leaves a count of 2.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

void Processed(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// From the file.

void MemchrFromFile(benchmark::State& state, const std::string& path) {
    size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = testsupport::ReadFileBytes(path);
        benchmark::DoNotOptimize(CountLineFeeds(bytes));
        size = bytes.size();
    }
    Processed(state, size);
}

void ListRuleFromFile(benchmark::State& state, const std::string& path) {
    int lines = 0;
    for (auto _ : state) {
        // A new list for each pass, so none gains from storage an earlier one allocated; its
        // destruction is timed too.
        framework::TStringList list;
        list.LoadFromFile(path);
        lines = list.Count();
    }
    Processed(state, std::filesystem::file_size(path));
    state.counters["lines"] = lines;
}

void PaneRuleFromFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        testsupport::TTextBuffer pane;
        pane.LoadFromFile(path);
        // Makes the compiler treat the loaded text as used, so that the work isn't optimised away.
        benchmark::DoNotOptimize(pane);
    }
    Processed(state, std::filesystem::file_size(path));
}

// Over bytes in memory.

void MemchrInMemory(benchmark::State& state, const std::string& path) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(CountLineFeeds(bytes));
    Processed(state, bytes.size());
}

void ListRuleInMemory(benchmark::State& state, const std::string& path) {
    // Read once before the loop, which keeps file access out of the timing.
    const std::string bytes = testsupport::ReadFileBytes(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(framework::SplitListLines(bytes).size());
    Processed(state, bytes.size());
}

void PaneRuleInMemory(benchmark::State& state, const std::string& path) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    for (auto _ : state) {
        // Each pass needs its own copy because the rule consumes it; pausing the clock keeps the
        // copying of 100 MB out of the result.
        state.PauseTiming();
        std::string copy = bytes;  // the rule takes its bytes over
        state.ResumeTiming();
        benchmark::DoNotOptimize(framework::NormaliseLineBreaks(std::move(copy)).size());
    }
    Processed(state, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Made after the arguments are checked, so a mistyped option ends the program before 200 MB
    // are written. It must outlive RunSpecifiedBenchmarks, whose functions open these paths, as
    // its destructor deletes them.
    const Files files;

    // Wall-clock time sets the rates, so time spent waiting for the disk counts along with
    // processor time.
    const auto add = [](const char* name, auto function, const std::string& path) {
        benchmark::RegisterBenchmark(name, function, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("MemchrLines/FromFile/crlf", MemchrFromFile, files.crlf);
    add("ListRule/FromFile/crlf", ListRuleFromFile, files.crlf);
    add("PaneRule/FromFile/crlf", PaneRuleFromFile, files.crlf);
    add("MemchrLines/FromFile/lf", MemchrFromFile, files.lf);
    add("PaneRule/FromFile/lf", PaneRuleFromFile, files.lf);
    add("MemchrLines/InMemory/crlf", MemchrInMemory, files.crlf);
    add("ListRule/InMemory/crlf", ListRuleInMemory, files.crlf);
    add("PaneRule/InMemory/crlf", PaneRuleInMemory, files.crlf);
    add("MemchrLines/InMemory/lf", MemchrInMemory, files.lf);
    add("PaneRule/InMemory/lf", PaneRuleInMemory, files.lf);
    add("TagList/Million", ListRuleFromFile, files.tagList);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
