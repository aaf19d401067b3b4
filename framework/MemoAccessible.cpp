/*
 * Lets screen readers and other assistive programs read, select and edit a MemoEditor's text
 * through Qt's accessibility interfaces. Qt counts in character offsets and Scintilla in byte
 * positions, so calls convert with PositionAt on the way in and OffsetAt on the way out. Queries
 * for a word, sentence or line go through Bounded, which asks a small TextWindow and shifts its
 * answer back to the whole text. InstallMemoAccessibility registers the factory that creates these
 * objects for Qt.
 */
#include "MemoAccessible.h"

#include <QAccessibleWidget>

#include <algorithm>

#include "MemoEditor.h"

namespace framework {
namespace {

using Sci = QsciScintillaBase;

long Send(const MemoEditor& editor, unsigned message, unsigned long wParam = 0, long lParam = 0) {
    return editor.SendScintilla(message, wParam, lParam);
}

// The lines around an offset (the one holding it and its neighbours), through which Qt's own
// rules find characters, words, sentences and lines without reading the whole document.
class TextWindow final : public QAccessibleTextInterface {
public:
    TextWindow(const MemoEditor& editor, int offset) {
        const long line = Send(editor, Sci::SCI_LINEFROMPOSITION,
                               static_cast<unsigned long>(editor.PositionAt(offset)));
        const long lines = Send(editor, Sci::SCI_GETLINECOUNT);
        const long first = std::max(0L, line - 1);
        const long after = std::min(lines, line + 2);
        const long from =
            Send(editor, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first));
        // When the window reaches the last line, no following line exists to mark its end, so the
        // end of the text is used.
        const long to = after < lines ? Send(editor, Sci::SCI_POSITIONFROMLINE,
                                             static_cast<unsigned long>(after))
                                      : static_cast<long>(editor.Length());
        start_ = editor.OffsetAt(from);
        text_ = editor.TextBetween(from, to);
    }

    int Start() const { return start_; }

    // Offsets here count from the window's start, not the document's. Qt's boundary rules see the
    // text only through this method and characterCount.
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
    int start_ = 0;
    QString text_;
};

class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {
        // Called before this object converts any offset, and made from here only for an editor
        // whose accessible object is created.
        editor->UseCharacterIndex();
    }

    // The result travels as a void pointer, so each cast must first pick the right base: the bases
    // lie at different addresses within the object, and returning plain this would give callers
    // the wrong one.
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

    // The value of the control is its whole text; names, descriptions and the other kinds come
    // from the widget.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return Editor().TextBetween(0, Length());
        return QAccessibleWidget::text(kind);
    }

    // The text interface.
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // There is one selection at most, with index 0. For another index, or when nothing is
        // selected, both offsets stay 0.
        if (index != 0 || selectionCount() == 0)
            return;
        *startOffset = Editor().OffsetAt(Send(Editor(), Sci::SCI_GETSELECTIONSTART));
        *endOffset = Editor().OffsetAt(Send(Editor(), Sci::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override {
        return Send(Editor(), Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index != 0)
            return;
        // Collapses the selection onto the caret, so the caret doesn't move.
        Send(Editor(), Sci::SCI_SETEMPTYSELECTION,
             static_cast<unsigned long>(Send(Editor(), Sci::SCI_GETCURRENTPOS)));
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index != 0)
            return;
        // The first position becomes the anchor and the second the caret, so the caret ends up at
        // endOffset.
        Send(Editor(), Sci::SCI_SETSEL,
             static_cast<unsigned long>(Editor().PositionAt(startOffset)),
             Editor().PositionAt(endOffset));
    }
    int cursorPosition() const override {
        return Editor().OffsetAt(Send(Editor(), Sci::SCI_GETCURRENTPOS));
    }
    void setCursorPosition(int position) override {
        // Also drops the selection and scrolls the caret into view.
        Send(Editor(), Sci::SCI_GOTOPOS, static_cast<unsigned long>(Editor().PositionAt(position)));
    }
    QString text(int startOffset, int endOffset) const override {
        return Editor().TextBetween(Editor().PositionAt(startOffset),
                                    Editor().PositionAt(endOffset));
    }
    int characterCount() const override { return Editor().CharacterCount(); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        // TextWindow inherits this method and its two siblings from Qt, which is why their
        // addresses fit WindowQuery. An override in TextWindow would change the pointer's type and
        // no longer convert.
        return Bounded(offset, type, startOffset, endOffset, &TextWindow::textBeforeOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return Bounded(offset, type, startOffset, endOffset, &TextWindow::textAfterOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return Bounded(offset, type, startOffset, endOffset, &TextWindow::textAtOffset);
    }

    QRect characterRect(int offset) const override {
        const MemoEditor& editor = Editor();
        const long position = editor.PositionAt(offset);
        const long line =
            Send(editor, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        // Steps over a whole character, however many bytes it has, and over CR LF as one.
        const long next =
            Send(editor, Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        const int x = static_cast<int>(Send(editor, Sci::SCI_POINTXFROMPOSITION, 0, position));
        const int y = static_cast<int>(Send(editor, Sci::SCI_POINTYFROMPOSITION, 0, position));
        const int height =
            static_cast<int>(Send(editor, Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
        int width = 0;
        // The width is the distance to the next character, if that is on the same line. In a first
        // line "abc" with CR LF, c at 2 is followed by 3 and gets a width; the CR at 3 is followed
        // by 5, on the next line, and gets 0, as does the end of the text.
        if (next > position &&
            Send(editor, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(next)) == line) {
            width = static_cast<int>(Send(editor, Sci::SCI_POINTXFROMPOSITION, 0, next)) - x;
        }
        // Scintilla's points are relative to the viewport, while accessibility rectangles are in
        // screen coordinates.
        return QRect(editor.viewport()->mapToGlobal(QPoint(x, y)), QSize(width, height));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Editor().viewport()->mapFromGlobal(point);
        const long position = Send(Editor(), Sci::SCI_CHARPOSITIONFROMPOINTCLOSE,
                                   static_cast<unsigned long>(local.x()), local.y());
        // Scintilla answers -1 for a point not close to any character; that is passed on rather
        // than converted to an offset.
        return position < 0 ? -1 : Editor().OffsetAt(position);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // Scintilla favours the second position when the range doesn't fit the view, so the start
        // is passed there and stays visible.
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
    // An empty range replaces nothing, which makes the replacement a pure insertion.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        const QByteArray bytes = text.toUtf8();
        // Works through Scintilla's target range, so the user's selection isn't needed for the
        // edit. Both ends are converted before the text changes.
        Send(Editor(), Sci::SCI_SETTARGETRANGE,
             static_cast<unsigned long>(Editor().PositionAt(startOffset)),
             Editor().PositionAt(endOffset));
        // The length is in bytes, not characters: a single é is 2 bytes in UTF-8.
        Editor().SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                               bytes.constData());
    }

private:
    using WindowQuery = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType,
                                                              int*, int*) const;

    // The cast holds because the constructor accepts nothing but a MemoEditor.
    MemoEditor& Editor() const { return *static_cast<MemoEditor*>(widget()); }
    long Length() const { return static_cast<long>(Editor().Length()); }

    // Answers a boundary query from the lines near the offset. With a window starting at 120,
    // offset 130 is asked as 10, and an answer of 8 to 13 is returned as 128 to 133.
    QString Bounded(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                    int* endOffset, WindowQuery query) const {
        const int count = characterCount();
        // In Qt's text interface -1 stands for the end of the text; it must be replaced before the
        // window is built around it.
        if (offset == -1)
            offset = count;
        // No boundary means the whole text, which a window of a few lines couldn't supply.
        if (type == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = count;
            return Editor().TextBetween(0, Length());
        }
        const TextWindow window(Editor(), offset);
        const QString found =
            (window.*query)(offset - window.Start(), type, startOffset, endOffset);
        // A negative offset means nothing was found and has to stay negative, so it isn't shifted.
        if (*startOffset >= 0)
            *startOffset += window.Start();
        if (*endOffset >= 0)
            *endOffset += window.Start();
        return found;
    }
};

QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object) {
    if (auto* editor = qobject_cast<MemoEditor*>(object))
        return new MemoAccessible(editor);
    // Null tells Qt that this factory doesn't serve the object, and it goes on to its others.
    return nullptr;
}

}  // namespace

void InstallMemoAccessibility() {
    // The static's initialiser runs once, so repeated calls don't install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace framework
