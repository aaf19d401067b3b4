// How bytes read from a file become list entries or pane text, and how a line is appended to
// a pane's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

struct LineSpan {
    size_t start;
    size_t length;
};

// The lines of a list file: a line runs up to the next CR, LF or NUL; after it one CR is
// skipped if there is one, then one LF if there is one. The first NUL ends the text, the part
// of its line before it still counting (a NUL right after a break adds no line). A break at
// the very end adds no empty last line.
std::vector<LineSpan> SplitListLines(std::string_view bytes);

// Pane text from file bytes: CR LF stays, a lone CR or a lone LF becomes CR LF (so LF CR is two
// breaks); every other byte is kept. Text that is already normalised is returned as it came.
std::string NormaliseLineBreaks(std::string bytes);

// The same rule applied to a text that comes a piece at a time: the pieces' results, joined,
// are NormaliseLineBreaks of the pieces joined, wherever the text is cut.
class LineBreakNormaliser {
public:
    // The text for the next piece: the piece itself when it needs no change, otherwise
    // `scratch` holding its changed form. Valid until the next call.
    std::string_view Next(std::string_view piece, std::string& scratch);

private:
    // The last piece ended with a CR whose break is complete: an LF opening this one is its.
    bool afterCr_ = false;
};

// What appending `line` as the new last line adds to `text`: line + CR LF when the text is
// empty or ends with a break, CR LF + line otherwise. Only the text's last byte matters.
std::string LineAppendix(std::string_view text, std::string_view line);

}  // namespace framework
