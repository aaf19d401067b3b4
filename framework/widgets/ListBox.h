// A list of byte-string entries, one selected at most.
#pragma once

#include <memory>

#include "Controls.h"
#include "Events.h"
#include "Strings.h"

namespace framework {

class TListBox : public TControl {
public:
    explicit TListBox(TForm& owner);
    ~TListBox() override;

    // The entries; the list shows every change to them. A change leaves nothing selected.
    TStringList& Items();
    const TStringList& Items() const;

    // The selected entry's index, -1 when nothing is selected.
    int ItemIndex() const;

    // Every entry is this many pixels high.
    void SetItemHeight(int height);

    // Runs when the user changes the selection, by mouse or keyboard; not when a click leaves
    // the selection where it was, nor when the entries change.
    TNotifyEvent OnClick;
    // Runs on a double click anywhere in the list.
    TNotifyEvent OnDblClick;

private:
    class View;
    class Model;
    TStringList items_;
    Model* model_;
    View* view_;
    int itemIndex_ = -1;
};

}  // namespace framework
