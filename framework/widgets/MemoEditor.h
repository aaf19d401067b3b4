// The Scintilla widget behind a TMemo, set up as a plain multi-line edit control: no margins,
// no wrapping, both scroll bars, CR LF for Enter, Tab moving the focus, the plain font and only
// the keys such a control has. It holds bytes: UTF-8 in a UTF-8 locale (invalid sequences and
// NULs included, shown as marks), the code page's text converted to UTF-8 otherwise.
#pragma once

#include <Qsci/qsciscintillabase.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAccessibleEvent;
class QKeyEvent;

namespace framework {

class MemoEditor : public QsciScintillaBase {
    Q_OBJECT

public:
    // Scintilla's notifications and Qt's accessibility interfaces count positions in int.
    static constexpr size_t kMaxBytes = INT_MAX;

    explicit MemoEditor(QWidget* parent = nullptr);
    ~MemoEditor() override;

    // The pane's bytes without a copy; valid until the next change.
    std::string_view Bytes() const;
    size_t Length() const;
    // The last `count` bytes, or all when there are fewer; valid until the next change. Unlike
    // Bytes(), it doesn't gather the whole text into one piece first.
    std::string_view Tail(size_t count) const;

    // Replaces the whole text with `bytes` as a new text: nothing to undo, the caret at the
    // start, scrolled to the top left, the scroll width measured afresh. When the pane can't
    // take the text it raises EOutOfResources and keeps the old one.
    void ReplaceAll(std::string_view bytes);
    // A new text taken a piece at a time, as ReplaceAll takes a whole one. Until Commit() the
    // pane keeps its text, and keeps it when the text is dropped uncommitted. With `keepEqual`
    // a text equal to the pane's leaves the pane alone, and is compared as it comes, so that
    // only a text that differs is gathered. The text goes straight into a document made for
    // `sizeHint` bytes; without a hint (0: a pipe, a device) the pieces are held until Commit(),
    // so that the document is made once, at its size, and an endless source costs no more than
    // the pieces.
    class NewText {
    public:
        NewText(MemoEditor& editor, size_t sizeHint, bool keepEqual);
        NewText(const NewText&) = delete;
        NewText& operator=(const NewText&) = delete;
        ~NewText();
        // Raises EOutOfResources when the pane can't take the text so far.
        void Append(std::string_view bytes);
        void Commit();

    private:
        void StartDocument();
        void Add(std::string_view bytes);

        MemoEditor& editor_;
        const long old_;
        const std::string_view oldBytes_;  // the old text, unchanged while it is kept
        const size_t sizeHint_;
        size_t matched_ = 0;  // bytes that equal the old text's first ones, until they differ
        long fresh_ = 0;      // the new document, once one is needed
        std::vector<std::string> held_;  // pieces of a text of unknown size, until Commit()
        size_t length_ = 0;
        bool committed_ = false;
    };

    // Adds `bytes` at the very end, not undoable, and leaves the caret after them in view.
    void Append(std::string_view bytes);

    // Character offsets (UTF-16 code units, as screen readers count them) and byte positions,
    // through Scintilla's per-line character index: the cost grows with the line, not with the
    // document. The index is built when first asked for and kept for every later text; from
    // then on, and whenever a screen reader is active, every change is reported to the
    // accessibility clients.
    int OffsetAt(long position) const;
    long PositionAt(int offset) const;
    int CharacterCount() const;
    QString TextBetween(long from, long to) const;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UseCharacterIndex() const;
    // Whether accessibility clients hear of the changes.
    bool Listened() const;
    long Call(unsigned message, unsigned long wParam = 0, long lParam = 0) const;
    void SetUpView();
    void SetUpColours();
    void SetUpDocument();
    void BindPlainEditKeys();
    // Appends without raising: false when the pane can't take the bytes.
    bool TryAppendText(std::string_view bytes);
    void OnModified(int position, int type, int length);
    void TellReplaced(std::string_view oldBytes);
    void TellInserted();
    void OnUpdateUi(int updated);
    void Tell(std::unique_ptr<QAccessibleEvent> event);
    void TellPending();

    mutable bool characterIndex_ = false;
    bool replacing_ = false;
    bool tellPosted_ = false;
    std::vector<std::unique_ptr<QAccessibleEvent>> pending_;
    struct Insertion {
        long from;
        long to;
        int offset;
    };
    std::optional<Insertion> inserted_;
};

}  // namespace framework
