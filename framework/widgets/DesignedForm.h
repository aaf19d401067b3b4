// A form built from its design (FormDesign.h): the controls are created in the design's order,
// so that a later one lies above an earlier one, each placed, named, given its design text, its
// accessible name and its entry height, and the keyboard focus goes round them in the design's
// tab order. The form owns them; the program's window class holds them as fields through
// Designed().
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Controls.h"
#include "FileDialog.h"
#include "Form.h"
#include "FormDesign.h"

namespace framework {

class TDesignedForm : public TForm {
public:
    ~TDesignedForm() override;

    // The control of that name, nullptr when the design has none (a dialog is no control).
    TControl* FindControl(std::string_view name) const;

protected:
    explicit TDesignedForm(const TFormDesign& design);

    // The control or dialog of that name, which must be of class `Component`: a design and a
    // window class that disagree are a fault of the program, raised as std::logic_error.
    template <class Component>
    Component* Designed(std::string_view name) const {
        const Part* part = Find(name);
        Component* found = nullptr;
        if constexpr (std::is_base_of_v<TControl, Component>)
            found = part ? dynamic_cast<Component*>(part->control.get()) : nullptr;
        else
            found = part ? dynamic_cast<Component*>(part->dialog.get()) : nullptr;
        if (!found)
            throw std::logic_error("the design has no " + std::string(name) + " of that class");
        return found;
    }

private:
    struct Part {
        std::string name;
        std::unique_ptr<TControl> control;
        std::unique_ptr<TFileDialog> dialog;
    };
    void Create(const TControlDesign& design);
    const Part* Find(std::string_view name) const;

    std::vector<Part> parts_;
};

}  // namespace framework
