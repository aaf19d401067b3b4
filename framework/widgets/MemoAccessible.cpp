/*
 * Gives Qt's accessibility layer a view of a MemoEditor as editable text, translating the UTF-16
 * offsets that clients use into the byte positions Scintilla uses, and back. Installing the
 * factory makes Qt create a MemoAccessible for an editor when one is queried. Simple queries and
 * edits convert their offsets and go straight to Scintilla. Queries for a character, word,
 * sentence or line pass through Bounded, which copies a few lines around the offset into a
 * TextWindow, searches there in window-relative offsets and shifts the result back to document
 * offsets. No text or offset is kept between queries, so an edit can't leave anything stale.
 */
#include "MemoAccessible.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "MemoEditor.h"

namespace framework {
namespace {

using Sci = QsciScintillaBase;

// Settles on the integer overload of SendScintilla, so that plain numbers can be passed without
// ambiguity. Messages that carry a text pointer call the editor's SendScintilla directly.
long Send(const MemoEditor& editor, unsigned message, unsigned long wParam = 0, long lParam = 0) {
    return editor.SendScintilla(message, wParam, lParam);
}

// Lines read before and after an offset's own line in search of the next word.
constexpr long kWordReach = 64;

// Which item is wanted relative to the offset: the one that ends before the item at the offset,
// that item itself, or the one that starts after it.
enum class Side { Before, At, After };

// A mere break opportunity doesn't count as an edge. In "ab, cd" the word finder also stops at 3,
// between the comma and the space, but words start or end only at 0, 2, 4 and 6; the gap ", " is
// therefore one item from 2 to 4.
constexpr auto kItemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;

// The last boundary at or before `position` that starts or ends an item; the start of the
// text counts as one.
int ItemEdgeAtOrBefore(QTextBoundaryFinder& finder, int position) {
    // A position that is already an edge is returned unchanged, so callers that want an earlier
    // edge must pass a smaller position.
    finder.setPosition(position);
    while (finder.position() > 0 &&
           !(finder.isAtBoundary() && (finder.boundaryReasons() & kItemEdge))) {
        finder.toPreviousBoundary();
    }
    return std::max(0, static_cast<int>(finder.position()));
}

// The first boundary after `position` that starts or ends an item; the end of the text counts
// as one.
int ItemEdgeAfter(QTextBoundaryFinder& finder, int position, int length) {
    finder.setPosition(position);
    for (;;) {
        // The finder moves before it is tested, so the result lies beyond `position` even when
        // that is an edge itself. A negative result means the finder has run out of boundaries.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next >= length)
            return length;
        if (finder.boundaryReasons() & kItemEdge)
            return static_cast<int>(next);
    }
}

// The character, word or sentence before, at or after `offset`, as Qt's accessibility
// defines them: an item runs from one boundary that starts or ends an item to the next. Qt's
// own implementation of this loops for ever at a text that starts with a non-word character.
QString ItemNear(const QString& text, QTextBoundaryFinder::BoundaryType type, Side side, int offset,
                 int* startOffset, int* endOffset) {
    *startOffset = *endOffset = -1;
    const int length = static_cast<int>(text.size());
    // The end of the text is a valid offset for Before, since an item can end there, but nothing
    // lies at or after it. Refused offsets leave both results at -1.
    if (offset < 0 || offset > length || (offset == length && side != Side::Before))
        return {};
    QTextBoundaryFinder finder(type, text);
    int start = 0;
    int end = 0;
    switch (side) {
        case Side::Before:
            // The item before ends where the item at the offset starts. For word offset 5 in "ab,
            // cd", end is 4, and the search from 3 gives start 2: the result is ", ".
            end = ItemEdgeAtOrBefore(finder, offset);
            if (end == 0)
                return {};
            // Starting from `end` itself would find the same edge again and give an empty item;
            // end is above 0 here, so end - 1 is a valid position.
            start = ItemEdgeAtOrBefore(finder, end - 1);
            break;
        case Side::At:
            // An offset inside an item is moved back to its start first, so a character made of
            // several UTF-16 units is returned whole.
            start = ItemEdgeAtOrBefore(finder, offset);
            end = ItemEdgeAfter(finder, start, length);
            break;
        case Side::After:
            // The next edge ends the item at the offset and starts the one wanted. From word
            // offset 0 in "ab, cd" that is 2, and the following edge is 4. An edge at the end of
            // the text means no item follows.
            start = ItemEdgeAfter(finder, offset, length);
            if (start >= length)
                return {};
            end = ItemEdgeAfter(finder, start, length);
            break;
    }
    *startOffset = start;
    *endOffset = end;
    return text.mid(start, end - start);
}

// The lines around an offset, through which Qt's own rules find characters, words and lines
// without reading the whole document: the offset's line, its neighbours, and further lines
// without a letter or digit up to the next word on either side. Sentences are found within
// these lines only.
class TextWindow final : public QAccessibleTextInterface {
public:
    // `offset` counts from the start of the document. The text is copied here once, and later
    // searches work on that copy.
    TextWindow(const MemoEditor& editor, int offset) : editor_(editor) {
        const long line = Send(editor, Sci::SCI_LINEFROMPOSITION,
                               static_cast<unsigned long>(editor.PositionAt(offset)));
        const long lines = Send(editor, Sci::SCI_GETLINECOUNT);
        long first = std::max(0L, line - 1);
        while (first > 0 && line - first < kWordReach && !HasWord(first))
            --first;
        // The last line has no following line start for HasWord to read up to, so the loop stops
        // there without testing it.
        long last = std::min(lines - 1, line + 1);
        while (last < lines - 1 && last - line < kWordReach && !HasWord(last))
            ++last;
        const long from = LineStart(first);
        // Ending at the start of the next line keeps the last line's CR LF in the window; the
        // document's last line has no next line and ends at the text's length.
        const long to = last + 1 < lines ? LineStart(last + 1) : static_cast<long>(editor.Length());
        // Kept as a character offset, not a byte position, because Bounded subtracts and adds it
        // to offsets.
        start_ = editor.OffsetAt(from);
        text_ = editor.TextBetween(from, to);
    }

    int Start() const { return start_; }

    // An item near `offset`, counted from the window's start.
    QString Find(Side side, QAccessible::TextBoundaryType type, int offset, int* startOffset,
                 int* endOffset) const {
        switch (type) {
            case QAccessible::LineBoundary:
            case QAccessible::ParagraphBoundary:  // Qt's own rules: from line feed to line feed
                // These inherited functions read their text through text() and characterCount()
                // below, so they scan the window instead of the document.
                if (side == Side::Before)
                    return textBeforeOffset(offset, type, startOffset, endOffset);
                if (side == Side::After)
                    return textAfterOffset(offset, type, startOffset, endOffset);
                return textAtOffset(offset, type, startOffset, endOffset);
            case QAccessible::CharBoundary:
                return ItemNear(text_, QTextBoundaryFinder::Grapheme, side, offset, startOffset,
                                endOffset);
            case QAccessible::WordBoundary:
                return ItemNear(text_, QTextBoundaryFinder::Word, side, offset, startOffset,
                                endOffset);
            // Sentences arrive here; Bounded has already answered NoBoundary.
            default:
                return ItemNear(text_, QTextBoundaryFinder::Sentence, side, offset, startOffset,
                                endOffset);
        }
    }

    // Both offsets count from the window's start, unlike those of MemoAccessible::text.
    QString text(int startOffset, int endOffset) const override {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }

    // Not asked of a window.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    long LineStart(long line) const {
        return Send(editor_, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    }
    // Needs a line that has another after it, since the text read ends at the next line's start.
    // Characters outside the basic plane are seen as two surrogates, which don't count as letters,
    // so a line of those alone doesn't stop the search.
    bool HasWord(long line) const {
        const QString text = editor_.TextBetween(LineStart(line), LineStart(line + 1));
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    }

    const MemoEditor& editor_;
    int start_ = 0;
    QString text_;
};

// Combines the widget's general description with the text and editing interfaces. Offsets in its
// public methods count UTF-16 units from the start of the document, and must be converted before
// they reach Scintilla.
class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}

    // The casts matter: each base sits at its own address within the object, and a `this` passed
    // through void* without conversion would be used as the wrong interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // The value is the whole document converted to a QString, so this query grows with the
        // text, unlike those that go through a window.
        if (kind == QAccessible::Value)
            return Editor().TextBetween(0, Length());
        return QAccessibleWidget::text(kind);
    }

    // The text interface.
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // With nothing selected both offsets stay 0, which can't be told from a caret at the
        // start; selectionCount() tells whether there is a selection.
        if (index != 0 || selectionCount() == 0)
            return;
        *startOffset = Editor().OffsetAt(Send(Editor(), Sci::SCI_GETSELECTIONSTART));
        *endOffset = Editor().OffsetAt(Send(Editor(), Sci::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override {
        return Send(Editor(), Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
    }
    // The pane has multiple selection turned off, so an added selection replaces the present one.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index != 0)
            return;
        // Collapses the selection at the caret, so the caret stays where it is.
        Send(Editor(), Sci::SCI_SETEMPTYSELECTION,
             static_cast<unsigned long>(Send(Editor(), Sci::SCI_GETCURRENTPOS)));
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index != 0)
            return;
        // The start becomes the anchor and the end the caret, which Scintilla scrolls into view.
        Send(Editor(), Sci::SCI_SETSEL,
             static_cast<unsigned long>(Editor().PositionAt(startOffset)),
             Editor().PositionAt(endOffset));
    }
    int cursorPosition() const override {
        return Editor().OffsetAt(Send(Editor(), Sci::SCI_GETCURRENTPOS));
    }
    void setCursorPosition(int position) override {
        // Besides moving the caret, this drops the selection and scrolls the caret into view.
        Send(Editor(), Sci::SCI_GOTOPOS, static_cast<unsigned long>(Editor().PositionAt(position)));
    }
    QString text(int startOffset, int endOffset) const override {
        return Editor().TextBetween(Editor().PositionAt(startOffset),
                                    Editor().PositionAt(endOffset));
    }
    int characterCount() const override { return Editor().CharacterCount(); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return Bounded(offset, type, startOffset, endOffset, Side::Before);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return Bounded(offset, type, startOffset, endOffset, Side::After);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return Bounded(offset, type, startOffset, endOffset, Side::At);
    }

    QRect characterRect(int offset) const override {
        const MemoEditor& editor = Editor();
        const long position = editor.PositionAt(offset);
        const long line =
            Send(editor, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        // The position after the whole character, which may be several bytes on: a plain + 1 could
        // land inside a UTF-8 sequence.
        const long next =
            Send(editor, Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        const int x = static_cast<int>(Send(editor, Sci::SCI_POINTXFROMPOSITION, 0, position));
        const int y = static_cast<int>(Send(editor, Sci::SCI_POINTYFROMPOSITION, 0, position));
        const int height =
            static_cast<int>(Send(editor, Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
        // The width is the distance to the next character, and only means something on the same
        // line. With x at 40 and the next character at 47 it is 7; at a line break the next
        // position is at the left of another line, so the width stays 0 for the fallback below.
        int width = 0;
        if (next > position &&
            Send(editor, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(next)) == line) {
            width = static_cast<int>(Send(editor, Sci::SCI_POINTXFROMPOSITION, 0, next)) - x;
        }
        if (width <= 0) {  // a line end, or the end of the text: as wide as a space
            width =
                static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, " "));
        }
        // Scintilla answers in viewport coordinates, whereas accessibility clients expect screen
        // coordinates.
        return QRect(editor.viewport()->mapToGlobal(QPoint(x, y)), QSize(width, height));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Editor().viewport()->mapFromGlobal(point);
        // The CLOSE form gives -1 for a point that isn't near a character instead of picking the
        // nearest one, and that -1 is passed on as "no offset here".
        const long position = Send(Editor(), Sci::SCI_CHARPOSITIONFROMPOINTCLOSE,
                                   static_cast<unsigned long>(local.x()), local.y());
        return position < 0 ? -1 : Editor().OffsetAt(position);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // Scintilla takes the secondary end first and favours the other one when the range doesn't
        // fit, so the start of the substring is what stays in view.
        Send(Editor(), Sci::SCI_SCROLLRANGE,
             static_cast<unsigned long>(Editor().PositionAt(endIndex)),
             Editor().PositionAt(startIndex));
    }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        // One plain style over the whole text.
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // The editable text interface.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    // An empty range is replaced, so inserting, deleting and replacing share one path.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        // The document is UTF-8, and the length given to Scintilla must be in bytes: "é" is one
        // character but two bytes. With an explicit length a NUL in the text doesn't cut it short.
        const QByteArray bytes = text.toUtf8();
        // The target range is separate from the selection, so an edit by a client needn't select
        // the text first.
        Send(Editor(), Sci::SCI_SETTARGETRANGE,
             static_cast<unsigned long>(Editor().PositionAt(startOffset)),
             Editor().PositionAt(endOffset));
        Editor().SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                               bytes.constData());
    }

private:
    // The cast relies on the constructor, which accepts nothing but a MemoEditor.
    MemoEditor& Editor() const { return *static_cast<MemoEditor*>(widget()); }
    // In bytes, as TextBetween expects, and not to be mixed up with characterCount(). The editor's
    // limit of INT_MAX bytes lets it fit a long.
    long Length() const { return static_cast<long>(Editor().Length()); }

    // Answers the three text...Offset queries: checks the offset against the document, then
    // searches a window around it. When nothing is found the text is empty and both offsets are
    // -1.
    QString Bounded(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                    int* endOffset, Side side) const {
        const int count = characterCount();
        if (offset == -1 && side == Side::At)
            offset = count;  // -1: the end of the text
        *startOffset = *endOffset = -1;
        // An offset equal to the count is let through, as the caret can stand after the last
        // character. A -1 for Before or After is refused here.
        if (offset < 0 || offset > count)
            return {};
        if (type == QAccessible::NoBoundary) {
            // The whole text is at every offset; there is nothing before or after it.
            if (side != Side::At || count == 0)
                return {};
            *startOffset = 0;
            *endOffset = count;
            return Editor().TextBetween(0, Length());
        }
        // Built afresh for each query, so it matches the text as it is now.
        const TextWindow window(Editor(), offset);
        const QString found =
            window.Find(side, type, offset - window.Start(), startOffset, endOffset);
        // With a window starting at 1000, offset 1012 is searched as 12, and an item found at 8 to
        // 14 is reported as 1008 to 1014. A -1 means nothing was found and must not be shifted
        // into a plausible offset.
        if (*startOffset >= 0)
            *startOffset += window.Start();
        if (*endOffset >= 0)
            *endOffset += window.Start();
        return found;
    }
};

// Qt calls this for objects of other kinds too; the null result lets it go on to its other
// factories. Qt takes ownership of the interface returned.
QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object) {
    if (auto* editor = qobject_cast<MemoEditor*>(object))
        return new MemoAccessible(editor);
    return nullptr;
}

}  // namespace

void InstallMemoAccessibility() {
    // The initialiser of a function-local static runs once, even with several threads calling, so
    // repeated calls don't register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace framework
