// A multi-line plain-text pane holding its text as bytes: the editor and the description pane.
#pragma once

#include <memory>

#include "Controls.h"
#include "Strings.h"

namespace framework {

class TMemo : public TControl {
public:
    explicit TMemo(TForm& owner);
    ~TMemo() override;

    // The pane's text, as bytes in the ANSI code page, and its lines split at CR LF.
    TPaneText& Lines();
    const TPaneText& Lines() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace framework
