#include "TextRules.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace framework {
namespace {

// Whole texts are scanned 64 bytes at a time into one bit per byte, so that a line costs a
// few instructions whatever its length, and no call per line.
constexpr size_t kBlock = 64;

// Bit i set where byte i of the n <= 64 bytes at p is x, y or z.
inline uint64_t MatchesIn(const char* p, size_t n, char x, char y, char z) {
    uint64_t bits = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == x || p[i] == y || p[i] == z)
            bits |= uint64_t{1} << i;
    }
    return bits;
}

// The same for the 64 bytes at p.
inline uint64_t Matches(const char* p, char x, char y, char z) {
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(x), b = _mm_set1_epi8(y), c = _mm_set1_epi8(z);
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                          _mm_cmpeq_epi8(v, c));
        bits |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))} << (16 * k);
    }
    return bits;
#else
    return MatchesIn(p, kBlock, x, y, z);
#endif
}

// Calls visit(i) for every i where bytes[i] is x, y or z, in order, until visit returns false.
template <typename Visit>
void ForEachMatch(std::string_view bytes, char x, char y, char z, Visit visit) {
    const char* const data = bytes.data();
    const size_t size = bytes.size();
    for (size_t block = 0; block < size; block += kBlock) {
        uint64_t bits = size - block >= kBlock ? Matches(data + block, x, y, z)
                                               : MatchesIn(data + block, size - block, x, y, z);
        for (; bits != 0; bits &= bits - 1) {
            if (!visit(block + static_cast<size_t>(__builtin_ctzll(bits))))
                return;
        }
    }
}

}  // namespace

std::vector<LineSpan> SplitListLines(std::string_view bytes) {
    std::vector<LineSpan> lines;
    // Room for lines of 16 bytes on average, so that a large file's list seldom moves while it
    // grows; what longer lines leave unused is never touched, so never paged in.
    lines.reserve(bytes.size() / 16 + 1);
    size_t start = 0;  // of the current line
    bool stopped = false;
    ForEachMatch(bytes, '\r', '\n', '\0', [&](size_t at) {
        if (at < start)
            return true;  // the LF of a CR LF, skipped with the CR
        const char end = bytes[at];
        if (end == '\0') {
            // The NUL ends the text; a NUL where a line would start adds no line, as the end does.
            if (at > start)
                lines.push_back({start, at - start});
            stopped = true;
            return false;
        }
        lines.push_back({start, at - start});
        start = at + 1;
        if (end == '\r' && start < bytes.size() && bytes[start] == '\n')
            ++start;
        return true;
    });
    if (!stopped && start < bytes.size())
        lines.push_back({start, bytes.size() - start});
    return lines;
}

std::string NormaliseLineBreaks(std::string bytes) {
    const std::string_view in(bytes);
    const size_t size = in.size();
    const auto pairedCr = [&](size_t at) { return at + 1 < size && in[at + 1] == '\n'; };
    const auto pairedLf = [&](size_t at) { return at > 0 && in[at - 1] == '\r'; };

    // Count the lone breaks; text without any is returned untouched, with no copy.
    size_t lone = 0;
    ForEachMatch(in, '\r', '\n', '\r', [&](size_t at) {
        lone += in[at] == '\r' ? !pairedCr(at) : !pairedLf(at);
        return true;
    });
    if (lone == 0)
        return bytes;

    std::string text;
    text.reserve(size + lone);
    size_t copied = 0;  // bytes of the input already in the text
    ForEachMatch(in, '\r', '\n', '\r', [&](size_t at) {
        if (in[at] == '\r' && !pairedCr(at)) {
            text.append(in.data() + copied, at + 1 - copied).push_back('\n');
            copied = at + 1;
        } else if (in[at] == '\n' && !pairedLf(at)) {
            text.append(in.data() + copied, at - copied).push_back('\r');
            copied = at;  // the LF goes with the next piece
        }
        return true;
    });
    text.append(in.data() + copied, size - copied);
    return text;
}

std::string_view LineBreakNormaliser::Next(std::string_view piece, std::string& scratch) {
    scratch.clear();
    if (piece.empty())
        return piece;
    const size_t size = piece.size();
    // A CR at the very end is given its LF at once; an LF opening the next piece is then its own.
    size_t copied = afterCr_ && piece[0] == '\n' ? 1 : 0;  // bytes of the piece already out
    afterCr_ = false;
    ForEachMatch(piece, '\r', '\n', '\r', [&](size_t at) {
        if (piece[at] == '\r') {
            if (at + 1 < size && piece[at + 1] == '\n')
                return true;  // a CR LF stays as it is
            scratch.append(piece.data() + copied, at + 1 - copied).push_back('\n');
            copied = at + 1;
            afterCr_ = at + 1 == size;
        } else if (at >= copied && !(at > 0 && piece[at - 1] == '\r')) {
            scratch.append(piece.data() + copied, at - copied).push_back('\r');
            copied = at;  // the LF goes with the next run
        }
        return true;
    });
    if (scratch.empty())
        return piece.substr(copied);
    scratch.append(piece.data() + copied, size - copied);
    return scratch;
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
