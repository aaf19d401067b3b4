// A form's design as data: its caption and outer size, and its controls in the order in which
// the form creates them, each with its kind, place, size, design text, tab order, the name a
// screen reader hears and, for a list, its entry height. The window framework builds the form
// from it; anyone can read it, so that what a form is meant to be is written down once.
#pragma once

#include <span>
#include <string_view>

namespace framework {

enum class TControlKind {
    Label,             // a caption on one line, sizing itself to its text
    Button,            // a push button
    Memo,              // a multi-line text pane, both scroll bars
    Edit,              // a one-line text field
    DirectoryListBox,  // the folders down to the current directory
    ListBox,           // a list of entries
    SaveDialog,        // the save-file dialog: no window on the form
    OpenDialog,        // the open-file dialog: no window on the form
};

// Not in the tab order: a label, a dialog.
inline constexpr int kNoTabStop = -1;

// The texts are in UTF-8, as written in the source; the form takes them in the ANSI code page.
// An empty text or accessible name is none; an entry height of 0 is the control's own.
struct TControlDesign {
    std::string_view name;
    TControlKind kind;
    int left;
    int top;
    int width;
    int height;
    std::string_view text;
    int tabOrder;
    std::string_view accessibleName;
    int entryHeight;
};

struct TFormDesign {
    std::string_view caption;  // UTF-8, as the texts
    int outerWidth;
    int outerHeight;
    std::span<const TControlDesign> controls;
};

// Whether the control has a window on the form (a dialog has none).
constexpr bool IsOnForm(TControlKind kind) {
    return kind != TControlKind::SaveDialog && kind != TControlKind::OpenDialog;
}

}  // namespace framework
