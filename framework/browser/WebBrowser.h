// The browser control: a web engine view filling its form. The engine is loaded, as a module,
// only when the control is first activated; until then the control is an empty widget. The
// program runs the engine apart instead: the preview program, a process of its own started at
// the first activation, holds the control's form and the engine (see PreviewProcess.h).
#pragma once

#include <memory>
#include <string>

#include "Controls.h"

namespace framework {

// What the browser engine needs before the application object exists (its log kept off the
// terminal; no sandbox when running as root; no way out of a page to the network, the machine
// or its resolver). The program entry calls it first.
void PrepareBrowserEngine();

// From now on each control made runs its engine, and shows its form, in the preview program:
// nothing of the engine loads into this process. Called by the program's entry before the
// first control is made; the preview program's own entry serves it (PreviewServer.h).
void RunBrowserEngineApart();

class TWebBrowser : public TControl {
public:
    // Creates the control, checking that the engine's module and helper program (and the
    // preview program, when the engine runs apart) are there without loading or starting them;
    // raises EOleError when they aren't.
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
