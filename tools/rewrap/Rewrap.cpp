#include "Rewrap.h"

#include <algorithm>
#include <sstream>

namespace rewrap {
namespace {

const std::string kEntryIndent = "  ";
const std::string kContinuationIndent = "      ";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The lines from `at` that say an example follows: "Пример:", or a longer such sentence broken
// over lines, up to the one that ends with a colon; 0 when there is none.
size_t ExampleOpener(const std::vector<std::string>& lines, size_t at) {
    if (!StartsWith(lines[at], "Пример"))
        return 0;
    for (size_t end = at; end < lines.size() && !lines[end].empty() && lines[end][0] != ' '; ++end)
        if (EndsWith(lines[end], ":"))
            return end - at + 1;
    return 0;
}

// A heading of its own line, such as "Атрибуты:".
bool IsLabel(const std::string& line) {
    return line == "Атрибуты:";
}

bool IsEntryStart(const std::string& line) {
    return StartsWith(line, kEntryIndent) && line.size() > 2 && line[2] != ' ';
}

bool IsContinuation(const std::string& line) {
    return StartsWith(line, kContinuationIndent);
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Fills lines greedily: the first starts with `first`, the others with `next`.
void Fill(const std::vector<std::string>& words, const std::string& first, const std::string& next,
          const Fits& fits, std::vector<std::string>& out) {
    std::string line = first;
    bool empty = true;
    for (const std::string& word : words) {
        if (empty) {
            line += word;
            empty = false;
            continue;
        }
        if (fits(line + " " + word)) {
            line += " " + word;
            continue;
        }
        out.push_back(line);
        line = next + word;
    }
    if (!empty)
        out.push_back(line);
}

// The number of characters in UTF-8 text: its bytes less those that continue a character.
size_t Characters(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The line cut at its spaces outside quotes, so that no attribute's value is broken; with
// `inTags`, only at those inside a tag, between its attributes.
std::vector<std::string> CodeWords(const std::string& line, size_t from, bool inTags) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, tag = false;
    for (size_t at = from; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == '<' || c == '>'))
            tag = c == '<';
        if (c == ' ' && !quoted && (tag || !inTags)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            continue;
        }
        word += c;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// An example's line that does not fit is broken between attributes (or words of its text), the
// rest indented to stand under the first of them, as the examples' own broken lines are.
void WrapCode(const std::string& line, const Fits& fits, std::vector<std::string>& out) {
    const size_t indent = line.find_first_not_of(' ');
    const size_t space = line.find(' ', indent);
    if (fits(line) || indent == std::string::npos || space == std::string::npos) {
        out.push_back(line);
        return;
    }
    const std::string first = line.substr(0, indent);
    const std::string next(Characters(line.substr(0, space + 1)), ' ');
    std::vector<std::string> broken;
    Fill(CodeWords(line, indent, true), first, next, fits, broken);
    if (!std::all_of(broken.begin(), broken.end(), fits)) {
        broken.clear();
        Fill(CodeWords(line, indent, false), first, next, fits, broken);
    }
    out.insert(out.end(), broken.begin(), broken.end());
}

}  // namespace

std::vector<std::string> Rewrap(const std::vector<std::string>& lines, const Fits& fits) {
    std::vector<std::string> out;
    size_t at = 0;
    if (!lines.empty())
        out.push_back(lines[at++]);
    while (at < lines.size()) {
        const std::string& line = lines[at];
        if (line.empty()) {
            out.push_back(line);
            ++at;
        } else if (IsLabel(line)) {
            out.push_back(line);
            ++at;
        } else if (const size_t opener = ExampleOpener(lines, at)) {
            std::string text = line;
            for (size_t i = 1; i < opener; ++i)
                text += " " + lines[at + i];
            Fill(Words(text), "", "", fits, out);
            for (at += opener; at < lines.size() && !lines[at].empty(); ++at)
                WrapCode(lines[at], fits, out);
        } else if (IsEntryStart(line)) {
            std::string text = line;
            for (++at; at < lines.size() && IsContinuation(lines[at]); ++at)
                text += " " + lines[at];
            Fill(Words(text), kEntryIndent, kContinuationIndent, fits, out);
        } else if (line[0] != ' ') {
            std::string text = line;
            for (++at; at < lines.size() && !lines[at].empty() && lines[at][0] != ' ' &&
                       !ExampleOpener(lines, at) && !IsLabel(lines[at]);
                 ++at)
                text += " " + lines[at];
            Fill(Words(text), "", "", fits, out);
        } else {
            // An indent of another depth: left as it is.
            out.push_back(line);
            ++at;
        }
    }
    return out;
}

}  // namespace rewrap
