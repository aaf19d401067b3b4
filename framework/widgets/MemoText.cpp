// The pane's text replaced as a whole, or added to at its end, within the pane's capacity.
#include <algorithm>
#include <new>

#include "Errors.h"
#include "MemoEditor.h"

namespace framework {
namespace {

[[noreturn]] void RaiseCapacityError() {
    throw EOutOfResources("Text exceeds memo capacity");
}

}  // namespace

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
    if (!bytes.empty() && !editor_.TryAppendText(bytes))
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
    editor_.TellReplaced(oldBytes_);
}

void MemoEditor::Append(std::string_view bytes) {
    if (bytes.size() > kMaxBytes - Length())
        RaiseCapacityError();
    Call(SCI_SETUNDOCOLLECTION, 0);
    const bool taken = TryAppendText(bytes);
    Call(SCI_SETSTATUS, SC_STATUS_OK);
    // With undo collection off, the history no longer matches the text.
    Call(SCI_EMPTYUNDOBUFFER);
    Call(SCI_SETUNDOCOLLECTION, 1);
    Call(SCI_GOTOPOS, Length());
    if (!taken)
        RaiseCapacityError();
}

// Scintilla passes on an allocation that failed, or marks the document: either way the text
// doesn't fit.
bool MemoEditor::TryAppendText(std::string_view bytes) {
    try {
        SendScintilla(SCI_APPENDTEXT, bytes.size(), bytes.data());
        return Call(SCI_GETSTATUS) == SC_STATUS_OK;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace framework
