// Re-wraps tag descriptions to the description pane's width, measured in the pane itself.
// Usage: tagpad_rewrap [--check] FILE...
// Each file (UTF-8, CR LF) is rewritten in place when its lines change; with --check nothing is
// written and every line that does not fit is listed. The exit code is 1 when a line still does
// not fit (a heading, an example line or a single word wider than the pane).
#include <QFontInfo>
#include <QString>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Application.h"
#include "PaneMeasure.h"
#include "Rewrap.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = in.good() || in.eof();
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t end = bytes.find("\r\n", from);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        out << line << "\r\n";
    out.close();
    return out.good();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    framework::TApplication application(argc, argv);
    const rewrap::PaneMeasure pane;
    const auto fits = [&pane](const std::string& line) {
        return pane.Fits(QString::fromUtf8(line));
    };

    bool check = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--check")
            check = true;
        else
            files.push_back(argument);
    }
    std::printf("pane: %d px for text, font %s %g pt\n", pane.Room(),
                qPrintable(QFontInfo(pane.Font()).family()), pane.Font().pointSizeF());

    int failed = 0, changedFiles = 0, tooWide = 0, linesBefore = 0, linesAfter = 0, rewrapped = 0;
    for (const std::string& file : files) {
        bool ok = false;
        const std::vector<std::string> lines = ReadLines(file, ok);
        if (!ok) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            return 2;
        }
        const std::vector<std::string> wrapped = check ? lines : rewrap::Rewrap(lines, fits);
        linesBefore += static_cast<int>(lines.size());
        linesAfter += static_cast<int>(wrapped.size());
        for (const std::string& line : lines)
            tooWide += fits(line) ? 0 : 1;
        if (wrapped != lines) {
            ++changedFiles;
            // The old lines that the new text no longer has as they stand.
            std::multiset<std::string> kept(wrapped.begin(), wrapped.end());
            for (const std::string& line : lines) {
                const auto found = kept.find(line);
                if (found == kept.end())
                    ++rewrapped;
                else
                    kept.erase(found);
            }
            if (!WriteLines(file, wrapped)) {
                std::fprintf(stderr, "%s: cannot be written\n", file.c_str());
                return 2;
            }
        }
        for (size_t i = 0; i < wrapped.size(); ++i) {
            if (!fits(wrapped[i])) {
                ++failed;
                std::printf("%s:%zu: %d px: %s\n", file.c_str(), i + 1,
                            pane.Width(QString::fromUtf8(wrapped[i])), wrapped[i].c_str());
            }
        }
    }
    std::printf(
        "%zu files, %d lines too wide before, %d files changed, %d lines re-wrapped, "
        "%d lines before, %d after, %d still too wide\n",
        files.size(), tooWide, changedFiles, rewrapped, linesBefore, linesAfter, failed);
    return failed ? 1 : 0;
}
