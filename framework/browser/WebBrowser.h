// The browser control: a web engine view filling its form. The engine is loaded, as a module,
// only when the control is first activated; until then the control is an empty widget.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"

namespace framework {

// What the browser engine needs before the application object exists (its log kept off the
// terminal; no sandbox when running as root; no way out of a page to the network, the machine
// or its resolver). The program entry calls it first.
void PrepareBrowserEngine();

class TWebBrowser : public TControl {
public:
    // Creates the control, checking that the engine's module and helper program are there
    // (without loading them); raises EOleError when they aren't.
    explicit TWebBrowser(TForm& owner);
    ~TWebBrowser() override;

    // Loads the engine, starts it and puts its view in the control, once; the window shows it
    // from then on. Raises "OLE control activation failed" when the engine can't be loaded or
    // started; the next activation tries again.
    void Activate();
    bool Active() const;

    // Goes to `url`, a byte string in the ANSI code page: an absolute local path loads that
    // file, an empty address shows a blank page, anything else goes to the engine as a URL
    // (see BrowserUrl). Activates the control first if it isn't yet.
    void Navigate(const std::string& url);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace framework
