#include "Memo.h"

#include "CodePage.h"
#include "FileSave.h"
#include "Files.h"
#include "MemoAccessible.h"
#include "MemoEditor.h"

namespace framework {

namespace {

// Hands program bytes to `take` as the editor holds them: as they stand in UTF-8, converted in
// a single-byte code page.
template <typename Take>
void AsEditorBytes(std::string_view bytes, Take&& take) {
    const AnsiCodePage& codePage = AnsiCodePage::Current();
    if (codePage.IsUtf8())
        return take(bytes);
    take(codePage.ToUtf8(bytes));
}

}  // namespace

// The pane's text as the program sees it: bytes in the ANSI code page. In UTF-8 they are the
// editor's bytes as they stand; in a single-byte code page the editor holds their UTF-8 form.
class TMemo::Impl final : public TPaneText {
public:
    explicit Impl(MemoEditor& editor) : editor_(editor) {}

    std::string Text() const override {
        const AnsiCodePage& codePage = AnsiCodePage::Current();
        return codePage.IsUtf8() ? std::string(editor_.Bytes())
                                 : codePage.FromUtf8(editor_.Bytes());
    }

    void SetText(std::string bytes) override {
        const AnsiCodePage& codePage = AnsiCodePage::Current();
        if (codePage.IsUtf8())
            return editor_.ReplaceAll(bytes);
        std::string utf8 = codePage.ToUtf8(bytes);
        std::string().swap(bytes);  // not needed any more: keep the peak low
        editor_.ReplaceAll(utf8);
    }

    size_t Capacity() const override { return MemoEditor::kMaxBytes; }

    void SaveToFile(const std::string& fileName) const override {
        if (!AnsiCodePage::Current().IsUtf8())
            return TPaneText::SaveToFile(fileName);
        WriteFileReplacing(fileName, editor_.Bytes());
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
        const AnsiCodePage& codePage = AnsiCodePage::Current();
        if (codePage.IsUtf8())
            return static_cast<unsigned char>(text.back());
        // The last character, from the lead byte of its UTF-8 sequence.
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const std::string last = codePage.FromUtf8(text.substr(start));
        return static_cast<unsigned char>(last.back());
    }

    bool TextEquals(std::string_view bytes) const override {
        const std::string_view text = editor_.Bytes();
        const AnsiCodePage& codePage = AnsiCodePage::Current();
        if (codePage.IsUtf8())
            return text == bytes;
        // Compared a piece at a time, so that a large text is never copied whole.
        constexpr size_t kPiece = 64 * 1024;
        size_t at = 0;
        for (size_t from = 0; from < bytes.size(); from += kPiece) {
            const std::string utf8 = codePage.ToUtf8(bytes.substr(from, kPiece));
            if (text.substr(at, utf8.size()) != utf8)
                return false;
            at += utf8.size();
        }
        return at == text.size();
    }

private:
    MemoEditor& editor_;
};

namespace {

// A new editor, with the pane's own accessibility installed before any editor can be asked.
MemoEditor* NewEditor() {
    InstallMemoAccessibility();
    return new MemoEditor;
}

}  // namespace

TMemo::TMemo(TForm& owner)
    : TControl(owner, NewEditor()),
      impl_(std::make_unique<Impl>(*static_cast<MemoEditor*>(Widget()))) {}

TMemo::~TMemo() = default;

TPaneText& TMemo::Lines() {
    return *impl_;
}
const TPaneText& TMemo::Lines() const {
    return *impl_;
}

}  // namespace framework
