/*
 * Turns a form design into live controls and dialogs. The constructor sizes the window and makes
 * one part for each entry of the design, then hands the controls' widgets to a scroller and chains
 * the keyboard focus. Both later steps read the finished list of parts, so they must follow the
 * creation loop. Lookups by name search that same list, which owns the parts until the destructor
 * empties it.
 */
#include "DesignedForm.h"

#include <QWidget>
#include <algorithm>

#include "ClientScroll.h"
#include "CodePage.h"
#include "Dialogs.h"
#include "DirectoryListBox.h"
#include "ListBox.h"
#include "Memo.h"
#include "StdCtrls.h"

namespace framework {
namespace {

// Name, place and accessible name first: a label then sizes itself to its text.
template <class Control>
std::unique_ptr<Control> Place(TForm& form, const TControlDesign& design) {
    auto control = std::make_unique<Control>(form);
    control->SetName(std::string(design.name));
    control->SetBounds(design.left, design.top, design.width, design.height);
    if (!design.accessibleName.empty())
        control->SetAccessibleName(Ansi(design.accessibleName));
    return control;
}

std::unique_ptr<TControl> NewControl(TForm& form, const TControlDesign& design) {
    const std::string text = Ansi(design.text);
    switch (design.kind) {
        case TControlKind::Label: {
            auto label = Place<TLabel>(form, design);
            label->SetCaption(text);
            return label;
        }
        case TControlKind::Button: {
            auto button = Place<TButton>(form, design);
            button->SetCaption(text);
            return button;
        }
        case TControlKind::Memo: {
            auto memo = Place<TMemo>(form, design);
            memo->Lines().SetText(text);
            return memo;
        }
        case TControlKind::Edit: {
            auto edit = Place<TEdit>(form, design);
            edit->SetText(text);
            return edit;
        }
        case TControlKind::DirectoryListBox: {
            auto list = Place<TDirectoryListBox>(form, design);
            // A height of 0 or less keeps the list's own default.
            if (design.entryHeight > 0)
                list->SetItemHeight(design.entryHeight);
            return list;
        }
        case TControlKind::ListBox: {
            auto list = Place<TListBox>(form, design);
            if (design.entryHeight > 0)
                list->SetItemHeight(design.entryHeight);
            return list;
        }
        case TControlKind::SaveDialog:
        case TControlKind::OpenDialog:
            break;
    }
    // The dialog kinds end here with no control; NewDialog makes the object for them, and returns
    // nullptr for the control kinds in turn.
    return nullptr;
}

std::unique_ptr<TFileDialog> NewDialog(TForm& form, TControlKind kind) {
    if (kind == TControlKind::SaveDialog)
        return std::make_unique<TSaveDialog>(form);
    if (kind == TControlKind::OpenDialog)
        return std::make_unique<TOpenDialog>(form);
    return nullptr;
}

}  // namespace

TDesignedForm::TDesignedForm(const TFormDesign& design) : TForm(Ansi(design.caption)) {
    SetOuterSize(design.outerWidth, design.outerHeight);
    for (const TControlDesign& control : design.controls)
        Create(control);
    std::vector<QWidget*> placed;
    // A dialog's part has a null control and adds no widget, so a design of dialogs alone gets no
    // scroller.
    for (const Part& part : parts_)
        if (part.control)
            placed.push_back(part.control->Widget());
    if (!placed.empty())
        new ClientScroller(Widget(), placed);  // a child of the window

    std::vector<const TControlDesign*> stops;
    for (const TControlDesign& control : design.controls)
        if (control.tabOrder != kNoTabStop)
            stops.push_back(&control);
    // Stable, so stops with equal tab orders keep the design's order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    // Links neighbours pair by pair: A, B and C with tab orders 2, 0 and 1 sort to B, C, A and
    // give the links B to C, then C to A. With fewer than two stops nothing is linked. Each stop
    // must name a control, since the widgets are found by name.
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(FindControl(stops[i - 1]->name)->Widget(),
                             FindControl(stops[i]->name)->Widget());
}

// The controls go in the reverse of their creation, as fields of a class would.
TDesignedForm::~TDesignedForm() {
    // Popped one at a time because a vector's own destruction promises no such order. The base
    // form and its window still exist at this point.
    while (!parts_.empty())
        parts_.pop_back();
}

void TDesignedForm::Create(const TControlDesign& design) {
    parts_.push_back(
        Part{std::string(design.name), NewControl(*this, design), NewDialog(*this, design.kind)});
}

// Names must match exactly, and the first of two equal names wins. The pointer holds only until
// parts_ next changes.
const TDesignedForm::Part* TDesignedForm::Find(std::string_view name) const {
    for (const Part& part : parts_)
        if (part.name == name)
            return &part;
    return nullptr;
}

TControl* TDesignedForm::FindControl(std::string_view name) const {
    const Part* part = Find(name);
    return part ? part->control.get() : nullptr;
}

}  // namespace framework
