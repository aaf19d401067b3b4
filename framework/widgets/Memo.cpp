#include "Memo.h"

#include "CodePage.h"
#include "FileSave.h"
#include "Files.h"
#include "Form.h"
#include "MemoAccessible.h"
#include "MemoEditor.h"

namespace framework {

namespace {

// The editor holds text in UTF-8. Program bytes in UTF-8 pass as they stand; in a single-byte
// code page they are converted, each way. The crossings but SetText's go through one of these
// two, so that a UTF-8 text is never copied for them. `take` gets a view of the bytes as they
// stand, or the converted string to keep.
template <typename Take>
decltype(auto) AsEditorBytes(std::string_view bytes, Take&& take) {
    const AnsiCodePage& codePage = AnsiCodePage::Current();
    if (codePage.IsUtf8())
        return take(bytes);
    return take(codePage.ToUtf8(bytes));
}

template <typename Take>
decltype(auto) AsProgramBytes(std::string_view utf8, Take&& take) {
    const AnsiCodePage& codePage = AnsiCodePage::Current();
    if (codePage.IsUtf8())
        return take(utf8);
    return take(codePage.FromUtf8(utf8));
}

// Where the last character of a UTF-8 text starts: at the lead byte of its sequence.
size_t LastCharacterStart(std::string_view utf8) {
    size_t start = utf8.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

}  // namespace

// The pane's text as the program sees it: bytes in the ANSI code page, which the editor holds
// in their UTF-8 form.
class TMemo::Impl final : public TPaneText {
public:
    explicit Impl(MemoEditor& editor) : editor_(editor) {}

    std::string Text() const override {
        return AsProgramBytes(editor_.Bytes(), [](auto&& bytes) {
            return std::string(std::forward<decltype(bytes)>(bytes));
        });
    }

    void SetText(std::string bytes) override {
        // Not through AsEditorBytes: the program's bytes are let go before the editor takes
        // the converted text.
        const AnsiCodePage& codePage = AnsiCodePage::Current();
        if (codePage.IsUtf8())
            return editor_.ReplaceAll(bytes);
        std::string utf8 = codePage.ToUtf8(bytes);
        std::string().swap(bytes);  // not needed any more: keep the peak low
        editor_.ReplaceAll(utf8);
    }

    size_t Capacity() const override { return MemoEditor::kMaxBytes; }

    void SaveToFile(const std::string& fileName) const override {
        AsProgramBytes(editor_.Bytes(),
                       [&](std::string_view bytes) { WriteFileReplacing(fileName, bytes); });
    }

protected:
    // A file's text goes straight into a new document of the editor, converted a piece at a
    // time in a single-byte code page, so that it is held once.
    class EditorLoad final : public TextLoad {
    public:
        EditorLoad(MemoEditor& editor, size_t sizeHint) : text_(editor, sizeHint, true) {}
        void Append(std::string_view bytes) override {
            AsEditorBytes(bytes, [this](std::string_view utf8) { text_.Append(utf8); });
        }
        void Commit() override { text_.Commit(); }

    private:
        MemoEditor::NewText text_;
    };

    std::unique_ptr<TextLoad> BeginLoad(size_t sizeHint) override {
        return std::make_unique<EditorLoad>(editor_, sizeHint);
    }

    void AppendText(std::string_view bytes) override {
        AsEditorBytes(bytes, [this](std::string_view utf8) { editor_.Append(utf8); });
    }

    int LastByte() const override {
        // The last character only: reading the whole text would gather it into one piece.
        const std::string_view text = editor_.Tail(4);
        if (text.empty())
            return -1;
        return AsProgramBytes(text.substr(LastCharacterStart(text)), [](std::string_view last) {
            return static_cast<int>(static_cast<unsigned char>(last.back()));
        });
    }

    bool TextEquals(std::string_view bytes) const override {
        // Compared a piece at a time, so that a large text is never copied whole.
        constexpr size_t kPiece = 64 * 1024;
        const std::string_view text = editor_.Bytes();
        size_t at = 0;
        for (size_t from = 0; from < bytes.size(); from += kPiece) {
            const bool same = AsEditorBytes(bytes.substr(from, kPiece), [&](std::string_view utf8) {
                const bool equal = text.substr(at, utf8.size()) == utf8;
                at += utf8.size();
                return equal;
            });
            if (!same)
                return false;
        }
        return at == text.size();
    }

private:
    MemoEditor& editor_;
};

namespace {

// A new editor in `form`, with the pane's own accessibility installed before any editor can be
// asked.
MemoEditor* NewEditor(TForm& form) {
    InstallMemoAccessibility();
    return new MemoEditor(form.Widget());
}

}  // namespace

TMemo::TMemo(TForm& owner)
    : TControl(owner, NewEditor(owner)),
      impl_(std::make_unique<Impl>(*static_cast<MemoEditor*>(Widget()))) {}

TMemo::~TMemo() = default;

TPaneText& TMemo::Lines() {
    return *impl_;
}
const TPaneText& TMemo::Lines() const {
    return *impl_;
}

}  // namespace framework
