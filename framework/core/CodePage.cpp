/*
 * Converts text between the ANSI code page, UTF-16 and UTF-8. One shared code page object is built
 * from the locale or from a chosen name, and the conversions go through it. A single-byte set gets
 * two tables, filled once through iconv; any other set stays in UTF-8 mode, where the tables are
 * unused and the sequence decoder and encoder below do the work.
 */
#include "CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <memory>

namespace framework {
namespace {

// Null means that nothing is selected yet, so Current() builds the page on demand. Replacing the
// pointer destroys the old page: a reference got from Current() doesn't outlive the next Select()
// or SelectLocale().
std::unique_ptr<AnsiCodePage>& Selected() {
    static std::unique_ptr<AnsiCodePage> codePage;
    return codePage;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool NamesUtf8(const std::string& codeset) {
    const std::string upper = Upper(codeset);
    return upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" || upper == "ASCII" ||
           upper == "US-ASCII" || upper.empty();
}

// Bytes below 0x80 decode by themselves, so carried bytes take U+DC80 to U+DCFF: 0xE2 becomes
// U+DCE2.
constexpr char16_t kEscapeBase = 0xDC00;

}  // namespace

// `bytes` must not be empty. After length 0 the caller has to step on by itself. E2 82 AC gives 2,
// then 0x82, then 0x20AC, with length 3.
Utf8Sequence DecodeUtf8(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    size_t length;
    char32_t c;
    char32_t min;
    // C0 and C1 could start overlong forms only, so they are refused with the stray continuation
    // bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (bytes.size() < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF passes the loop but gives 0x2F, below its minimum of 0x800; F4 90 80 80 gives
    // 0x110000, past the last code point.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

AnsiCodePage::AnsiCodePage(std::string codeset) : name_(std::move(codeset)) {
    if (NamesUtf8(name_)) {
        name_ = "UTF-8";
        return;
    }
    // The explicit byte order keeps a byte order mark out of the output and fits the assembly
    // below, lowest byte first.
    iconv_t cd = ::iconv_open("UTF-32LE", name_.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        name_ = "UTF-8";
        return;
    }
    int undecodable = 0;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        // Room for two code points, so that a byte yielding more than one fails the four-byte test
        // instead of overflowing.
        unsigned char out[8] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool ok = ::iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                        sizeof out - outLeft == 4;
        // A byte the code page leaves undefined keeps its own value as a control character.
        toUnicode_[b] = ok ? static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                                   static_cast<char32_t>(out[3]) << 24)
                           : static_cast<char32_t>(b);
        if (!ok)
            ++undecodable;
    }
    ::iconv_close(cd);
    // A lead byte alone is incomplete input to iconv, so a multi-byte set fails for many bytes, a
    // single-byte one for few.
    if (undecodable > 16) {  // a multi-byte set: its bytes are carried as they are
        name_ = "UTF-8";
        return;
    }
    utf8_ = false;
    // Downwards, so that when two bytes share a character the lowest is written last and wins.
    for (int b = 255; b >= 0; --b)
        fromUnicode_[toUnicode_[b]] = static_cast<char>(b);
}

const AnsiCodePage& AnsiCodePage::Current() {
    auto& selected = Selected();
    // The locale is read here and the result kept; a later setlocale shows after SelectLocale().
    if (!selected)
        selected.reset(new AnsiCodePage(::nl_langinfo(CODESET)));
    return *selected;
}

void AnsiCodePage::Select(std::string_view codeset) {
    // The new page is built before the old one goes, so `codeset` may view the old page's name.
    Selected().reset(new AnsiCodePage(std::string(codeset)));
}

void AnsiCodePage::SelectLocale() {
    Selected().reset();
}

char AnsiCodePage::FromCodePoint(char32_t c) const {
    const auto found = fromUnicode_.find(c);
    return found == fromUnicode_.end() ? '?' : found->second;
}

std::u16string AnsiCodePage::ToUtf16(std::string_view ansi) const {
    std::u16string text;
    text.reserve(ansi.size());
    const auto append = [&](char32_t c) { AppendUtf16(text, c); };
    if (!utf8_) {
        for (const char b : ansi)
            append(toUnicode_[static_cast<unsigned char>(b)]);
        return text;
    }
    while (!ansi.empty()) {
        const Utf8Sequence seq = DecodeUtf8(ansi);
        if (seq.length == 0) {
            append(kEscapeBase + static_cast<unsigned char>(ansi[0]));
            // One byte at a time: in E2 82 41 the first two are carried and "A" still decodes.
            ansi.remove_prefix(1);
        } else {
            append(seq.codePoint);
            ansi.remove_prefix(seq.length);
        }
    }
    return text;
}

std::string AnsiCodePage::FromUtf16(std::u16string_view text) const {
    std::string ansi;
    ansi.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A carried byte comes back as itself; any other lone surrogate has no bytes.
            ansi += utf8_ && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF
                        ? static_cast<char>(c - kEscapeBase)
                        : '?';
            continue;
        }
        if (utf8_) {
            AppendUtf8(ansi, c);
        } else {
            ansi += FromCodePoint(c);
        }
    }
    return ansi;
}

std::string AnsiCodePage::ToUtf8(std::string_view ansi) const {
    if (utf8_)
        return std::string(ansi);
    std::string utf8;
    utf8.reserve(ansi.size() * 2);
    for (const char b : ansi)
        AppendUtf8(utf8, toUnicode_[static_cast<unsigned char>(b)]);
    return utf8;
}

std::string AnsiCodePage::FromUtf8(std::string_view utf8) const {
    if (utf8_)
        return std::string(utf8);
    std::string ansi;
    ansi.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Sequence seq = DecodeUtf8(utf8);
        ansi += seq.length == 0 ? '?' : FromCodePoint(seq.codePoint);
        // A malformed byte has length 0; stepping by one gives it its own "?" and keeps the loop
        // moving.
        utf8.remove_prefix(seq.length == 0 ? 1 : seq.length);
    }
    return ansi;
}

// Uses the page selected at the time of the call; text converted earlier doesn't follow a later
// Select().
std::string Ansi(std::string_view utf8) {
    return AnsiCodePage::Current().FromUtf8(utf8);
}

}  // namespace framework
