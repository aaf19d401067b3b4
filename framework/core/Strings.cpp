#include "Strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Errors.h"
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

[[noreturn]] void RaiseCapacityError() {
    throw EOutOfResources("Text exceeds memo capacity");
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

namespace {

// The bytes of a list file up to its first NUL, if there is one, and at most `limit` + 1.
std::string ReadListBytes(const std::string& fileName, size_t limit) {
    return FileReader(fileName).ReadAll(limit + 1, true);
}

}  // namespace

void TStringList::LoadFromFile(const std::string& fileName) {
    std::string bytes = ReadListBytes(fileName, fileBytes_);
    // Past the bound, the line it cuts is refused with the rest.
    bool refused = std::min(bytes.size(), bytes.find('\0')) > fileBytes_;
    if (refused)
        bytes.resize(fileBytes_);
    std::vector<LineSpan> lines = SplitListLines(bytes);
    if (refused && !lines.empty() && lines.back().start + lines.back().length == bytes.size())
        lines.pop_back();
    if (lines.size() > static_cast<size_t>(capacity_)) {
        lines.resize(static_cast<size_t>(capacity_));
        refused = true;
    }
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

void TPaneText::LoadFromFile(const std::string& fileName) {
    LoadFromFile(fileName, kFilePiece);
}

void TPaneText::LoadFromFile(const std::string& fileName, size_t pieceSize) {
    FileReader file(fileName);
    const size_t capacity = Capacity();
    // Breaks only ever grow: a file larger than the pane can't fit, whatever it holds.
    if (file.SizeHint() > capacity)
        RaiseCapacityError();
    const std::unique_ptr<TextLoad> load = BeginLoad(file.SizeHint());
    LineBreakNormaliser normaliser;
    std::string piece, scratch;
    size_t read = 0, length = 0;
    for (;;) {
        // One byte past the capacity tells that the file doesn't fit; no more is read.
        const size_t left = capacity - read;
        const std::string_view got = file.Read(piece, left < pieceSize ? left + 1 : pieceSize);
        if (got.empty())
            break;
        read += got.size();
        const std::string_view text = normaliser.Next(got, scratch);
        length += text.size();
        if (length > capacity)
            RaiseCapacityError();
        load->Append(text);
    }
    load->Commit();
}

// Gathers the text, then hands it over whole.
class TPaneText::GatheredLoad final : public TextLoad {
public:
    GatheredLoad(TPaneText& pane, size_t sizeHint) : pane_(pane) { text_.reserve(sizeHint); }
    void Append(std::string_view bytes) override { text_ += bytes; }
    void Commit() override {
        if (!pane_.TextEquals(text_))
            pane_.SetText(std::move(text_));
    }

private:
    TPaneText& pane_;
    std::string text_;
};

std::unique_ptr<TPaneText::TextLoad> TPaneText::BeginLoad(size_t sizeHint) {
    return std::make_unique<GatheredLoad>(*this, sizeHint);
}

}  // namespace framework
