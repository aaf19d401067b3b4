// Ordered lists of byte strings: the entries of a list and the lines of a pane.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TextRules.h"

namespace framework {

// An ordered list of single-line byte strings, indexed from 0.
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    // Entry i; raises EStringListError "List index out of bounds (%d)" outside 0..Count()-1.
    virtual std::string Get(int index) const = 0;
    virtual void Clear() = 0;
    // Adds `line` as the new last entry.
    virtual void Add(std::string_view line) = 0;
    // Replaces every entry with the lines of a file.
    virtual void LoadFromFile(const std::string& fileName) = 0;
    // The entries, each followed by CR LF.
    virtual std::string Text() const = 0;

protected:
    [[noreturn]] static void RaiseIndexError(int index);
};

// The most bytes a list takes from a file, as a pane does: the lists' entries end up in list
// boxes and panes, which count in int, and an endless source must end somewhere.
inline constexpr size_t kMaxListFileBytes = INT_MAX;

// What a change to a list does: one entry added at the end, or anything else.
enum class TListChange { Appended, Other };

// Entries held in one byte buffer with their spans: a million entries cost two allocations.
class TStringList : public TStrings {
public:
    // `capacity` is the most entries the list takes; further ones are refused. `fileBytes` is
    // the most bytes of a file it takes, lines and breaks; a line beyond them is refused.
    explicit TStringList(int capacity = INT_MAX, size_t fileBytes = kMaxListFileBytes)
        : capacity_(capacity), fileBytes_(fileBytes) {}

    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Get(int index) const override { return std::string(View(index)); }
    // Entry i without a copy; valid until the list changes.
    std::string_view View(int index) const;
    void Clear() override;
    void Add(std::string_view line) override;
    // Reads the file up to its first NUL, which ends the text, then empties the list and adds
    // its lines (CR, LF or CR LF end a line). A file that can't be read leaves the list as it
    // was. A line the list refuses stops the load with "Unable to insert a line", the lines
    // added so far staying.
    void LoadFromFile(const std::string& fileName) override;
    std::string Text() const override;

    // Called before and after every change, so that a view can follow.
    std::function<void(TListChange)> OnChanging;
    std::function<void(TListChange)> OnChange;

private:
    void Changing(TListChange change) const;
    void Changed(TListChange change) const;

    int capacity_;
    size_t fileBytes_;
    std::string bytes_;
    std::vector<LineSpan> lines_;
};

// The lines of a pane: a view over its whole text, split at CR LF.
class TPaneText : public TStrings {
public:
    int Count() const override;
    std::string Get(int index) const override;
    void Clear() override { SetText({}); }
    // Appends `line` as the new last line, at the end of the text wherever the caret is.
    void Add(std::string_view line) override;
    // Replaces the whole text with the file's, its line breaks made CR LF and every other byte
    // kept. Text equal to the pane's leaves the pane alone. Text longer than the pane takes
    // raises EOutOfResources "Text exceeds memo capacity" and keeps the old text; no more of
    // the file than the pane takes plus one byte is read.
    void LoadFromFile(const std::string& fileName) override;
    // The same, reading the file `pieceSize` bytes at a time.
    void LoadFromFile(const std::string& fileName, size_t pieceSize);
    std::string Text() const override = 0;

    // Writes the text to the file unchanged, by the save rule that keeps what the file is
    // (WriteFileReplacing, in the save above this layer); each pane writes its bytes without a
    // copy.
    virtual void SaveToFile(const std::string& fileName) const = 0;

    // Replaces the whole text; the change is not undoable.
    virtual void SetText(std::string bytes) = 0;
    // The most bytes the pane holds.
    virtual size_t Capacity() const = 0;

protected:
    // A new text taken a piece at a time. Destroyed before Commit(), it leaves the pane's text
    // as it was.
    class TextLoad {
    public:
        virtual ~TextLoad() = default;
        virtual void Append(std::string_view bytes) = 0;
        // Makes the pieces the pane's text, unless they equal it.
        virtual void Commit() = 0;
    };
    // A load of about `sizeHint` bytes. This one gathers the pieces and then calls SetText;
    // panes override it to take them straight into their storage.
    virtual std::unique_ptr<TextLoad> BeginLoad(size_t sizeHint);

    // Adds bytes at the very end of the text; the change is not undoable.
    virtual void AppendText(std::string_view bytes) = 0;
    // The last byte of the text, or -1 when the text is empty.
    virtual int LastByte() const = 0;
    // Whether the text is `bytes`; panes override it to compare without a copy.
    virtual bool TextEquals(std::string_view bytes) const { return Text() == bytes; }

private:
    class GatheredLoad;
};

}  // namespace framework
