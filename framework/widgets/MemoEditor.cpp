// The pane's set-up and keys; the whole-text replacement is in MemoText.cpp, the news for
// screen readers in MemoNews.cpp.
#include "MemoEditor.h"

#include <QAccessible>
#include <QFontInfo>
#include <QKeyEvent>

#include <algorithm>

namespace framework {
namespace {

using Sci = QsciScintillaBase;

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

// Tahoma where installed, otherwise the default sans-serif face: the face that the form's own
// font (Tahoma, then sans-serif) comes to. Asked of that font, which the form has loaded
// already, rather than of a font of its own that would load a face just to be asked.
QString ResolvePlainFontFamily(const QFont& formFont) {
    return QFontInfo(formFont).family();
}

// Looked up once: every pane of the run uses the same face.
const QString& PlainFontFamily(const QFont& formFont) {
    static const QString family = ResolvePlainFontFamily(formFont);
    return family;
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

    const QString family = PlainFontFamily(font());  // the form's, until the pane has its own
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

}  // namespace framework
