// What screen readers hear of the pane's text: character offsets as they count them, and the
// changes, the caret and the selection, told once control returns to the event loop.
#include <QAccessible>
#include <QTimer>

#include "CodePage.h"
#include "MemoEditor.h"

namespace framework {
namespace {

// UTF-8 as Qt text, each byte of an invalid sequence one U+FFFD: the way Scintilla's character
// index counts them.
QString Utf8ToQString(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        const Utf8Sequence seq = DecodeUtf8(bytes);
        if (seq.length == 0) {
            text += QChar(QChar::ReplacementCharacter);
            bytes.remove_prefix(1);
            continue;
        }
        AppendUtf16(text, seq.codePoint);
        bytes.remove_prefix(seq.length);
    }
    return text;
}

}  // namespace

void MemoEditor::UseCharacterIndex() const {
    if (characterIndex_)
        return;
    characterIndex_ = true;
    Call(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
}

bool MemoEditor::Listened() const {
    return QAccessible::isActive() || characterIndex_;
}

int MemoEditor::OffsetAt(long position) const {
    UseCharacterIndex();
    const long line = Call(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long lineStart = Call(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return static_cast<int>(
        Call(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
             SC_LINECHARACTERINDEX_UTF16) +
        Call(SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), position));
}

long MemoEditor::PositionAt(int offset) const {
    UseCharacterIndex();
    if (offset <= 0)
        return 0;
    if (offset >= CharacterCount())
        return static_cast<long>(Length());
    const long line = Call(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                           SC_LINECHARACTERINDEX_UTF16);
    const long lineStart = Call(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    long within = offset - Call(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                                SC_LINECHARACTERINDEX_UTF16);
    // An offset between the two halves of a surrogate pair means the character's start.
    for (; within > 0; --within) {
        const long position =
            Call(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart), within);
        if (position > 0)
            return position;
    }
    return lineStart;
}

int MemoEditor::CharacterCount() const {
    return OffsetAt(static_cast<long>(Length()));
}

QString MemoEditor::TextBetween(long from, long to) const {
    if (to <= from)
        return QString();
    const auto* bytes = reinterpret_cast<const char*>(
        Call(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    return Utf8ToQString(std::string_view(bytes, static_cast<size_t>(to - from)));
}

// A new text, told as one change of the whole, when there was or is any text.
void MemoEditor::TellReplaced(std::string_view oldBytes) {
    const size_t length = Length();
    if (!Listened() || (oldBytes.empty() && length == 0))
        return;
    Tell(std::make_unique<QAccessibleTextUpdateEvent>(this, 0, Utf8ToQString(oldBytes),
                                                      TextBetween(0, static_cast<long>(length))));
}

void MemoEditor::OnModified(int position, int type, int length) {
    TellInserted();
    if (replacing_ || !Listened())
        return;
    const int offset = OffsetAt(position);
    if (type & SC_MOD_BEFOREINSERT) {
        // The text isn't in yet, nor given with the notice: it is read once it is in.
        inserted_ = Insertion{position, position + length, offset};
        Tell(nullptr);
    } else if (type & SC_MOD_BEFOREDELETE) {
        Tell(std::make_unique<QAccessibleTextRemoveEvent>(
            this, offset, TextBetween(position, position + length)));
    }
}

// The insertion last announced is complete by the next notice or return to the event loop.
void MemoEditor::TellInserted() {
    if (!inserted_)
        return;
    const Insertion insertion = *inserted_;
    inserted_.reset();
    Tell(std::make_unique<QAccessibleTextInsertEvent>(this, insertion.offset,
                                                      TextBetween(insertion.from, insertion.to)));
}

void MemoEditor::OnUpdateUi(int updated) {
    TellInserted();
    if (!(updated & SC_UPDATE_SELECTION) || !Listened())
        return;
    Tell(std::make_unique<QAccessibleTextCursorEvent>(this, OffsetAt(Call(SCI_GETCURRENTPOS))));
    if (!Call(SCI_GETSELECTIONEMPTY)) {
        Tell(std::make_unique<QAccessibleTextSelectionEvent>(
            this, OffsetAt(Call(SCI_GETSELECTIONSTART)), OffsetAt(Call(SCI_GETSELECTIONEND))));
    }
}

// Screen readers hear of a change once it is made: the events are kept until control returns
// to the event loop.
void MemoEditor::Tell(std::unique_ptr<QAccessibleEvent> event) {
    if (event)
        pending_.push_back(std::move(event));
    if (tellPosted_)
        return;
    tellPosted_ = true;
    QTimer::singleShot(0, this, [this] { TellPending(); });
}

void MemoEditor::TellPending() {
    TellInserted();
    tellPosted_ = false;
    const auto events = std::move(pending_);
    pending_.clear();
    for (const auto& event : events)
        QAccessible::updateAccessibility(event.get());
}

}  // namespace framework
