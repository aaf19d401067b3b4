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
    bool TakeNewDocument(std::string_view bytes);
    void OnModified(int position, int type, int length);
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
