#include "MemoEditor.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <new>

#include "CodePage.h"
#include "Errors.h"

namespace framework {
namespace {

using Sci = QsciScintillaBase;

[[noreturn]] void RaiseCapacityError() {
    throw EOutOfResources("Text exceeds memo capacity");
}

struct KeyBinding {
    int key;
    int modifiers;
    unsigned command;
};

constexpr int kShift = Sci::SCMOD_SHIFT;
constexpr int kCtrl = Sci::SCMOD_CTRL;
constexpr int kAlt = Sci::SCMOD_ALT;

// The keys of a plain multi-line edit control. Scintilla's own extras (duplicating, cutting or
// swapping lines, changing case, overtype on Insert, zooming, rectangular selections) are left
// unbound. Home goes to the start of the line, not to its first non-blank character.
constexpr KeyBinding kPlainEditKeys[] = {
    {Sci::SCK_DOWN, 0, Sci::SCI_LINEDOWN},
    {Sci::SCK_DOWN, kShift, Sci::SCI_LINEDOWNEXTEND},
    {Sci::SCK_UP, 0, Sci::SCI_LINEUP},
    {Sci::SCK_UP, kShift, Sci::SCI_LINEUPEXTEND},
    {Sci::SCK_LEFT, 0, Sci::SCI_CHARLEFT},
    {Sci::SCK_LEFT, kShift, Sci::SCI_CHARLEFTEXTEND},
    {Sci::SCK_LEFT, kCtrl, Sci::SCI_WORDLEFT},
    {Sci::SCK_LEFT, kCtrl | kShift, Sci::SCI_WORDLEFTEXTEND},
    {Sci::SCK_RIGHT, 0, Sci::SCI_CHARRIGHT},
    {Sci::SCK_RIGHT, kShift, Sci::SCI_CHARRIGHTEXTEND},
    {Sci::SCK_RIGHT, kCtrl, Sci::SCI_WORDRIGHT},
    {Sci::SCK_RIGHT, kCtrl | kShift, Sci::SCI_WORDRIGHTEXTEND},
    {Sci::SCK_HOME, 0, Sci::SCI_HOME},
    {Sci::SCK_HOME, kShift, Sci::SCI_HOMEEXTEND},
    {Sci::SCK_HOME, kCtrl, Sci::SCI_DOCUMENTSTART},
    {Sci::SCK_HOME, kCtrl | kShift, Sci::SCI_DOCUMENTSTARTEXTEND},
    {Sci::SCK_END, 0, Sci::SCI_LINEEND},
    {Sci::SCK_END, kShift, Sci::SCI_LINEENDEXTEND},
    {Sci::SCK_END, kCtrl, Sci::SCI_DOCUMENTEND},
    {Sci::SCK_END, kCtrl | kShift, Sci::SCI_DOCUMENTENDEXTEND},
    {Sci::SCK_PRIOR, 0, Sci::SCI_PAGEUP},
    {Sci::SCK_PRIOR, kShift, Sci::SCI_PAGEUPEXTEND},
    {Sci::SCK_NEXT, 0, Sci::SCI_PAGEDOWN},
    {Sci::SCK_NEXT, kShift, Sci::SCI_PAGEDOWNEXTEND},
    {Sci::SCK_DELETE, 0, Sci::SCI_CLEAR},
    {Sci::SCK_DELETE, kShift, Sci::SCI_CUT},
    {Sci::SCK_DELETE, kCtrl, Sci::SCI_DELWORDRIGHT},
    {Sci::SCK_BACK, 0, Sci::SCI_DELETEBACK},
    {Sci::SCK_BACK, kShift, Sci::SCI_DELETEBACK},
    {Sci::SCK_BACK, kCtrl, Sci::SCI_DELWORDLEFT},
    {Sci::SCK_BACK, kAlt, Sci::SCI_UNDO},
    {Sci::SCK_INSERT, kCtrl, Sci::SCI_COPY},
    {Sci::SCK_INSERT, kShift, Sci::SCI_PASTE},
    {Sci::SCK_RETURN, 0, Sci::SCI_NEWLINE},
    {Sci::SCK_RETURN, kShift, Sci::SCI_NEWLINE},
    {'Z', kCtrl, Sci::SCI_UNDO},
    {'Y', kCtrl, Sci::SCI_REDO},
    {'Z', kCtrl | kShift, Sci::SCI_REDO},
    {'X', kCtrl, Sci::SCI_CUT},
    {'C', kCtrl, Sci::SCI_COPY},
    {'V', kCtrl, Sci::SCI_PASTE},
    {'A', kCtrl, Sci::SCI_SELECTALL},
};

// Tahoma where installed, otherwise the default sans-serif face.
QString PlainFontFamily() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        return QStringLiteral("Tahoma");
    }
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    return QFontInfo(font).family();
}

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
        if (seq.codePoint < 0x10000) {
            text += QChar(static_cast<char16_t>(seq.codePoint));
        } else {
            const char32_t c = seq.codePoint - 0x10000;
            text += QChar(static_cast<char16_t>(0xD800 + (c >> 10)));
            text += QChar(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        bytes.remove_prefix(seq.length);
    }
    return text;
}

}  // namespace

MemoEditor::MemoEditor(QWidget* parent) : QsciScintillaBase(parent) {
    // Only the before-change notices: QScintilla answers the after-change ones by counting the
    // characters from the start of the document, on every keystroke.
    Call(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                OnModified(position, type, length);
            });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &MemoEditor::OnUpdateUi);
    SetUpView();
    ReplaceAll({});
}

MemoEditor::~MemoEditor() = default;

long MemoEditor::Call(unsigned message, unsigned long wParam, long lParam) const {
    return SendScintilla(message, wParam, lParam);
}

void MemoEditor::SetUpView() {
    Call(SCI_SETMARGINS, 0);
    Call(SCI_SETWRAPMODE, SC_WRAP_NONE);
    Call(SCI_SETHSCROLLBAR, 1);
    Call(SCI_SETVSCROLLBAR, 1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Call(SCI_SETSCROLLWIDTHTRACKING, 1);
    Call(SCI_SETPASTECONVERTENDINGS, 1);
    Call(SCI_SETOVERTYPE, 0);
    Call(SCI_SETMULTIPLESELECTION, 0);

    const QString family = PlainFontFamily();
    setFont(QFont(family, 8));
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, family.toUtf8().constData());
    Call(SCI_STYLESETSIZE, STYLE_DEFAULT, 8);
    SetUpColours();
    BindPlainEditKeys();
}

// The system's colours for text, its background and the selection, followed when they change.
void MemoEditor::SetUpColours() {
    const QPalette& colours = palette();
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, colours.color(QPalette::Text));
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, colours.color(QPalette::Base));
    Call(SCI_STYLECLEARALL);
    SendScintilla(SCI_SETSELFORE, 1, colours.color(QPalette::HighlightedText));
    SendScintilla(SCI_SETSELBACK, 1, colours.color(QPalette::Highlight));
    SendScintilla(SCI_SETCARETFORE, colours.color(QPalette::Text));
}

void MemoEditor::changeEvent(QEvent* event) {
    QsciScintillaBase::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SetUpColours();
}

void MemoEditor::BindPlainEditKeys() {
    Call(SCI_CLEARALLCMDKEYS);
    for (const KeyBinding& binding : kPlainEditKeys) {
        Call(SCI_ASSIGNCMDKEY, static_cast<unsigned long>(binding.key | (binding.modifiers << 16)),
             binding.command);
    }
}

// What belongs to a document rather than to the view; a new text brings a new document.
void MemoEditor::SetUpDocument() {
    Call(SCI_SETCODEPAGE, SC_CP_UTF8);
    Call(SCI_SETEOLMODE, SC_EOL_CRLF);
    if (characterIndex_)
        Call(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
}

std::string_view MemoEditor::Bytes() const {
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string_view(bytes, Length());
}

std::string_view MemoEditor::Tail(size_t count) const {
    const size_t length = Length();
    const size_t from = length - std::min(count, length);
    const auto* bytes = reinterpret_cast<const char*>(
        Call(SCI_GETRANGEPOINTER, from, static_cast<long>(length - from)));
    return std::string_view(bytes, length - from);
}

size_t MemoEditor::Length() const {
    return static_cast<size_t>(Call(SCI_GETLENGTH));
}

void MemoEditor::ReplaceAll(std::string_view bytes) {
    if (bytes.size() > kMaxBytes)
        RaiseCapacityError();
    NewText text(*this, bytes.size(), false);
    text.Append(bytes);
    text.Commit();
}

MemoEditor::NewText::NewText(MemoEditor& editor, size_t sizeHint, bool keepEqual)
    : editor_(editor),
      old_(editor.Call(SCI_GETDOCPOINTER)),
      oldBytes_(editor.Bytes()),
      sizeHint_(sizeHint) {
    editor_.TellInserted();
    // The old document stays until the new one is whole.
    editor_.Call(SCI_ADDREFDOCUMENT, 0, old_);
    if (!keepEqual)
        StartDocument();
}

MemoEditor::NewText::~NewText() {
    if (fresh_ != 0 && !committed_) {
        editor_.Call(SCI_SETSTATUS, SC_STATUS_OK);
        editor_.Call(SCI_SETDOCPOINTER, 0, old_);
    }
    editor_.replacing_ = false;
    editor_.Call(SCI_RELEASEDOCUMENT, 0, old_);
}

void MemoEditor::NewText::Append(std::string_view bytes) {
    if (bytes.size() > kMaxBytes - length_)
        RaiseCapacityError();
    length_ += bytes.size();
    const bool differed = fresh_ != 0 || !held_.empty();
    if (!differed && oldBytes_.substr(matched_, bytes.size()) == bytes) {
        matched_ += bytes.size();
        return;
    }
    if (fresh_ == 0 && sizeHint_ == 0) {
        held_.emplace_back(bytes);
        return;
    }
    if (fresh_ == 0)
        StartDocument();
    Add(bytes);
}

// The new document, with room to type in: without it the first key would move the whole text
// into a larger buffer. What it holds so far equals the old text's start.
void MemoEditor::NewText::StartDocument() {
    const size_t size = std::max(sizeHint_, length_);
    const size_t room = size / 16;
    long fresh = 0;
    try {
        // A document without a style byte per character: the pane has one style.
        fresh = editor_.Call(SCI_CREATEDOCUMENT, std::min(size + room, kMaxBytes + 1),
                             SC_DOCUMENTOPTION_STYLES_NONE);
    } catch (const std::bad_alloc&) {
        // Scintilla passes on an allocation that failed: the text doesn't fit in memory.
    }
    if (fresh == 0)
        RaiseCapacityError();
    editor_.replacing_ = true;
    editor_.Call(SCI_SETDOCPOINTER, 0, fresh);
    editor_.Call(SCI_RELEASEDOCUMENT, 0, fresh);  // the editor holds it now
    fresh_ = fresh;
    editor_.SetUpDocument();
    editor_.Call(SCI_SETUNDOCOLLECTION, 0);
    Add(oldBytes_.substr(0, matched_));
}

void MemoEditor::NewText::Add(std::string_view bytes) {
    if (bytes.empty())
        return;
    bool taken = false;
    try {
        editor_.SendScintilla(SCI_APPENDTEXT, bytes.size(), bytes.data());
        taken = editor_.Call(SCI_GETSTATUS) == SC_STATUS_OK;
    } catch (const std::bad_alloc&) {
        // as in StartDocument
    }
    if (!taken)
        RaiseCapacityError();
}

void MemoEditor::NewText::Commit() {
    if (fresh_ == 0 && held_.empty() && matched_ == oldBytes_.size())
        return;  // the same text: nothing changes
    if (fresh_ == 0)
        StartDocument();  // the old text's start
    for (std::string& piece : held_) {
        Add(piece);
        std::string().swap(piece);
    }
    editor_.Call(SCI_SETUNDOCOLLECTION, 1);
    if (editor_.Length() != length_)
        RaiseCapacityError();
    committed_ = true;
    editor_.replacing_ = false;

    editor_.Call(SCI_SETSCROLLWIDTH, 1);  // grows again to the widest line shown
    editor_.Call(SCI_SETXOFFSET, 0);
    editor_.Call(SCI_SETFIRSTVISIBLELINE, 0);
    editor_.Call(SCI_GOTOPOS, 0);
    if (editor_.Listened() && !(oldBytes_.empty() && length_ == 0)) {
        editor_.Tell(std::make_unique<QAccessibleTextUpdateEvent>(
            &editor_, 0, Utf8ToQString(oldBytes_),
            editor_.TextBetween(0, static_cast<long>(length_))));
    }
}

void MemoEditor::Append(std::string_view bytes) {
    if (bytes.size() > kMaxBytes - Length())
        RaiseCapacityError();
    bool taken = false;
    Call(SCI_SETUNDOCOLLECTION, 0);
    try {
        SendScintilla(SCI_APPENDTEXT, bytes.size(), bytes.data());
        taken = Call(SCI_GETSTATUS) == SC_STATUS_OK;
    } catch (const std::bad_alloc&) {
        // as in ReplaceAll
    }
    Call(SCI_SETSTATUS, SC_STATUS_OK);
    // With undo collection off, the history no longer matches the text.
    Call(SCI_EMPTYUNDOBUFFER);
    Call(SCI_SETUNDOCOLLECTION, 1);
    Call(SCI_GOTOPOS, Length());
    if (!taken)
        RaiseCapacityError();
}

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

bool MemoEditor::focusNextPrevChild(bool next) {
    // Scintilla keeps Tab for itself; here it moves the focus, as in a plain edit control.
    return QWidget::focusNextPrevChild(next);
}

void MemoEditor::keyPressEvent(QKeyEvent* event) {
    // With Ctrl or Alt held (but not both, which is AltGr on some keyboards) a key is a command
    // or nothing: it never types its character.
    const auto held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if ((held == Qt::ControlModifier || held == Qt::AltModifier) && !event->text().isEmpty()) {
        QKeyEvent bare(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), QString(),
                       event->isAutoRepeat(), event->count());
        QsciScintillaBase::keyPressEvent(&bare);
        event->setAccepted(bare.isAccepted());
        return;
    }
    QsciScintillaBase::keyPressEvent(event);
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
