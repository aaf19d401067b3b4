// libFuzzer target for the text rules and the code page. Each input is taken as file bytes:
// its list lines, its pane text (whole and a piece at a time) and its way through Unicode and
// back must keep their properties, checked against a byte-at-a-time reading of each rule.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "TextRules.h"

using framework::AnsiCodePage;
using framework::LineSpan;

namespace {

#define CHECK(condition)                                                                          \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// The list rule one byte at a time.
std::vector<LineSpan> ListLinesByteByByte(std::string_view bytes) {
    std::vector<LineSpan> lines;
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != '\0') {
        const size_t start = at;
        while (at < bytes.size() && !IsBreak(bytes[at]) && bytes[at] != '\0')
            ++at;
        lines.push_back({start, at - start});
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n')
            ++at;
    }
    return lines;
}

void CheckListLines(std::string_view bytes) {
    const std::vector<LineSpan> lines = framework::SplitListLines(bytes);
    size_t next = 0;
    for (const LineSpan& line : lines) {
        CHECK(line.start >= next && line.start <= bytes.size());
        CHECK(line.length <= bytes.size() - line.start);
        const std::string_view text = bytes.substr(line.start, line.length);
        CHECK(text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
        next = line.start + line.length;
    }
    const std::vector<LineSpan> expected = ListLinesByteByByte(bytes);
    CHECK(lines.size() == expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        CHECK(lines[i].start == expected[i].start && lines[i].length == expected[i].length);
    }
}

void CheckPaneText(std::string_view bytes) {
    const std::string text = framework::NormaliseLineBreaks(std::string(bytes));
    // Every break is CR LF.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            CHECK(i + 1 < text.size() && text[i + 1] == '\n');
        if (text[i] == '\n')
            CHECK(i > 0 && text[i - 1] == '\r');
    }
    // Taking out the bytes that completed a lone break gives the input back.
    size_t in = 0, out = 0;
    while (out < text.size()) {
        if (in < bytes.size() && bytes[in] == text[out]) {
            ++in, ++out;
            continue;
        }
        const bool addedLf = text[out] == '\n' && out > 0 && text[out - 1] == '\r' && in > 0 &&
                             bytes[in - 1] == '\r';
        const bool addedCr = text[out] == '\r' && in < bytes.size() && bytes[in] == '\n';
        CHECK(addedLf || addedCr);
        ++out;
    }
    CHECK(in == bytes.size());
    // Normalised text stays as it is.
    CHECK(framework::NormaliseLineBreaks(text) == text);

    // Cut into pieces, the text comes out the same: the cuts taken from the bytes themselves,
    // so that the fuzzer steers them onto breaks.
    framework::LineBreakNormaliser normaliser;
    std::string joined, scratch;
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece = 1 + static_cast<unsigned char>(bytes[at]) % 7;
        joined += normaliser.Next(bytes.substr(at, piece), scratch);
        at += piece;
    }
    CHECK(joined == text);
}

// The code page the input asks for, selected again only when it changes.
const AnsiCodePage& CodePageFor(bool cp1251) {
    static int selected = -1;
    if (selected != cp1251) {
        AnsiCodePage::Select(cp1251 ? "CP1251" : "UTF-8");
        selected = cp1251;
    }
    return AnsiCodePage::Current();
}

void CheckRoundTrip(std::string_view bytes, bool cp1251) {
    const AnsiCodePage& codePage = CodePageFor(cp1251);
    CHECK(codePage.IsUtf8() != cp1251);
    const std::u16string text = codePage.ToUtf16(bytes);
    CHECK(codePage.FromUtf16(text) == bytes);
    if (cp1251) {
        CHECK(text.size() == bytes.size());
        CHECK(codePage.FromUtf8(codePage.ToUtf8(bytes)) == bytes);
        return;
    }
    // Surrogates come in pairs, but for the units that carry a byte that doesn't decode.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            CHECK(unit >= 0xDC80 && unit <= 0xDCFF);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckListLines(bytes);
    CheckPaneText(bytes);
    CheckRoundTrip(bytes, size > 0 && (data[0] & 1));
    return 0;
}
