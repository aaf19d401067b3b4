#include "Strings.h"

#include <cstdio>

#include "Errors.h"
#include "FileSave.h"
#include "Files.h"

namespace framework {
namespace {

// The lines of a pane's text: split at CR LF, a break at the very end adding no empty line.
std::vector<std::string_view> PaneLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto stop = text.find("\r\n");
        lines.push_back(text.substr(0, stop));
        if (stop == std::string_view::npos)
            break;
        text.remove_prefix(stop + 2);
    }
    return lines;
}

}  // namespace

void TStrings::RaiseIndexError(int index) {
    char message[64];
    std::snprintf(message, sizeof message, "List index out of bounds (%d)", index);
    throw EStringListError(message);
}

std::string_view TStringList::View(int index) const {
    if (index < 0 || index >= Count())
        RaiseIndexError(index);
    const LineSpan& line = lines_[static_cast<size_t>(index)];
    return std::string_view(bytes_).substr(line.start, line.length);
}

void TStringList::Changing(TListChange change) const {
    if (OnChanging)
        OnChanging(change);
}

void TStringList::Changed(TListChange change) const {
    if (OnChange)
        OnChange(change);
}

void TStringList::Clear() {
    Changing(TListChange::Other);
    bytes_.clear();
    lines_.clear();
    Changed(TListChange::Other);
}

void TStringList::Add(std::string_view line) {
    if (Count() >= capacity_)
        throw EStringListError("Unable to insert a line");
    Changing(TListChange::Appended);
    lines_.push_back({bytes_.size(), line.size()});
    bytes_.append(line);
    Changed(TListChange::Appended);
}

void TStringList::LoadFromFile(const std::string& fileName) {
    std::string bytes = ReadFileBytes(fileName);
    std::vector<LineSpan> lines = SplitListLines(bytes);
    const bool refused = lines.size() > static_cast<size_t>(capacity_);
    if (refused)
        lines.resize(static_cast<size_t>(capacity_));
    // Nothing after the last line is ever read. Give those bytes back only when they are most
    // of the file (a NUL early on): shrinking copies what stays.
    const size_t used = lines.empty() ? 0 : lines.back().start + lines.back().length;
    if (used < bytes.size() / 2) {
        bytes.resize(used);
        bytes.shrink_to_fit();
    }

    Changing(TListChange::Other);
    bytes_ = std::move(bytes);
    lines_ = std::move(lines);
    Changed(TListChange::Other);
    if (refused)
        throw EStringListError("Unable to insert a line");
}

std::string TStringList::Text() const {
    std::string text;
    text.reserve(bytes_.size() + 2 * lines_.size());
    for (int i = 0; i < Count(); ++i)
        text.append(View(i)).append("\r\n");
    return text;
}

int TPaneText::Count() const {
    return static_cast<int>(PaneLines(Text()).size());
}

std::string TPaneText::Get(int index) const {
    const std::string text = Text();
    const auto lines = PaneLines(text);
    if (index < 0 || static_cast<size_t>(index) >= lines.size())
        RaiseIndexError(index);
    return std::string(lines[static_cast<size_t>(index)]);
}

void TPaneText::Add(std::string_view line) {
    const int last = LastByte();
    const char end[1] = {static_cast<char>(last)};
    AppendText(LineAppendix(std::string_view(end, last < 0 ? 0 : 1), line));
}

void TPaneText::SaveToFile(const std::string& fileName) const {
    WriteFileReplacing(fileName, Text());
}

void TPaneText::LoadFromFile(const std::string& fileName) {
    std::string text = NormaliseLineBreaks(ReadFileBytes(fileName));
    if (TextEquals(text))
        return;
    if (text.size() > Capacity())
        throw EOutOfResources("Text exceeds memo capacity");
    SetText(std::move(text));
}

}  // namespace framework
