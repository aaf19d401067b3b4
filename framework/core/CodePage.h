// The ANSI code page: the character set of the locale, in which all of the program's text is
// held as bytes. Conversions to Unicode are lossless: bytes that don't decode are carried
// through and come back unchanged.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace framework {

class AnsiCodePage {
public:
    // The code page in use: the locale's character set unless Select() chose another. The
    // C/POSIX locale (ASCII) counts as UTF-8; so does a multi-byte set other than UTF-8.
    static const AnsiCodePage& Current();
    // Uses the character set named as iconv names it ("UTF-8", "CP1251").
    static void Select(std::string_view codeset);
    // Back to the locale's character set.
    static void SelectLocale();

    const std::string& Name() const { return name_; }
    bool IsUtf8() const { return utf8_; }

    // UTF-16 for Qt's strings. In UTF-8, each byte of an invalid sequence becomes the lone
    // surrogate U+DC00 + byte, which FromUtf16 turns back into that byte.
    std::u16string ToUtf16(std::string_view ansi) const;
    std::string FromUtf16(std::u16string_view text) const;
    // UTF-8 for the editor pane: unchanged in UTF-8 (invalid bytes included), through the byte
    // table in a single-byte code page. Characters the code page lacks become "?".
    std::string ToUtf8(std::string_view ansi) const;
    std::string FromUtf8(std::string_view utf8) const;

private:
    explicit AnsiCodePage(std::string codeset);
    char FromCodePoint(char32_t c) const;

    std::string name_;
    bool utf8_ = true;
    std::array<char32_t, 256> toUnicode_{};  // single-byte code pages only
    std::unordered_map<char32_t, char> fromUnicode_;
};

// The program's own text, written in UTF-8 in the source, in the ANSI code page.
std::string Ansi(std::string_view utf8);

// Decodes one UTF-8 sequence at the start of `bytes`: its code point and length, or length 0
// when it is not a valid, shortest-form sequence of a scalar value.
struct Utf8Sequence {
    char32_t codePoint;
    size_t length;
};
Utf8Sequence DecodeUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends `codePoint` as UTF-16 to a string of 16-bit units (std::u16string, QString): one
// unit, or a surrogate pair above U+FFFF.
template <class Utf16String>
void AppendUtf16(Utf16String& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
        return;
    }
    const char32_t c = codePoint - 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

}  // namespace framework
