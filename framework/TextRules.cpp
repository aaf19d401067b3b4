#include "TextRules.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace framework {
namespace {

#if defined(__SSE2__)
// Index of the first byte of a 16-byte block equal to any of the wanted bytes, or 16.
inline int FirstMatch(__m128i block, __m128i a, __m128i b, __m128i c) {
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, a), _mm_cmpeq_epi8(block, b)),
                                      _mm_cmpeq_epi8(block, c));
    const int mask = _mm_movemask_epi8(hits);
    return mask == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(mask));
}
#endif

// The first byte in [first, last) equal to any of the three, or last.
const char* FindAny(const char* first, const char* last, char x, char y, char z) {
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(x), b = _mm_set1_epi8(y), c = _mm_set1_epi8(z);
    while (last - first >= 16) {
        const int at =
            FirstMatch(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)), a, b, c);
        if (at < 16) return first + at;
        first += 16;
    }
#endif
    for (; first != last; ++first) {
        if (*first == x || *first == y || *first == z) return first;
    }
    return last;
}

}  // namespace

const char* FindLineEnd(const char* first, const char* last) {
    return FindAny(first, last, '\r', '\n', '\0');
}

std::vector<LineSpan> SplitListLines(std::string_view bytes) {
    std::vector<LineSpan> lines;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    // A NUL where a line would start ends the text as the end of the bytes does: no entry.
    while (p != end && *p != '\0') {
        const char* stop = FindLineEnd(p, end);
        lines.push_back({static_cast<size_t>(p - begin), static_cast<size_t>(stop - p)});
        if (stop == end || *stop == '\0') break;
        if (*stop == '\r') ++stop;
        if (stop != end && *stop == '\n') ++stop;
        p = stop;
    }
    return lines;
}

std::string NormaliseLineBreaks(std::string bytes) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // Count the lone breaks; text without any is returned untouched, with no copy.
    size_t lone = 0;
    for (const char* p = FindAny(begin, end, '\r', '\n', '\r'); p != end;
         p = FindAny(p, end, '\r', '\n', '\r')) {
        if (*p == '\r' && p + 1 != end && p[1] == '\n') {
            p += 2;
        } else {
            ++lone;
            ++p;
        }
    }
    if (lone == 0) return bytes;

    std::string text;
    text.resize(bytes.size() + lone);
    char* out = text.data();
    const char* p = begin;
    while (p != end) {
        const char* stop = FindAny(p, end, '\r', '\n', '\r');
        std::memcpy(out, p, static_cast<size_t>(stop - p));
        out += stop - p;
        if (stop == end) break;
        *out++ = '\r';
        *out++ = '\n';
        p = stop + ((*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
    }
    return text;
}

std::string LineAppendix(std::string_view text, std::string_view line) {
    std::string appendix;
    appendix.reserve(line.size() + 2);
    const bool endsWithBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    if (text.empty() || endsWithBreak) {
        appendix.append(line).append("\r\n");
    } else {
        appendix.append("\r\n").append(line);
    }
    return appendix;
}

}  // namespace framework
