// The browser control: a web engine view filling its form.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"

namespace framework {

// What the browser engine needs before the application object exists (shared GL contexts; no
// sandbox when running as root). The program entry calls it first.
void PrepareBrowserEngine();

class TWebBrowser : public TControl {
public:
    // Creates the engine's object; raises when it can't be created.
    explicit TWebBrowser(TForm& owner);
    ~TWebBrowser() override;

    // Starts the engine and puts the control in place, once; the window shows it from then
    // on. Raises "OLE control activation failed" when the engine can't start.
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
