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

    // The pane's text, as bytes in the ANSI code page, and its lines split at CR LF. Every byte
    // is kept, NUL included; a text the program puts in (a load, an appended line) can't be
    // undone. The pane holds up to 2 GiB - 1 bytes.
    TPaneText& Lines();
    const TPaneText& Lines() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace framework
