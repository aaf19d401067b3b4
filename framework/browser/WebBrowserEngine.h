// The browser engine's side of TWebBrowser. It is built as a module of its own, which
// TWebBrowser loads at its first activation: until the first preview none of the engine's
// libraries is in the program. Nothing here includes the engine's headers.
#pragma once

class QString;
class QUrl;
class QWidget;

namespace framework {

// One engine view, filling the widget it was made in, on a profile of its own that keeps
// nothing of the pages it shows (no disk, no HTTP cache, no cookies), so that a file changed
// on disk shows its new content at the next navigation. Deleting it deletes the view, its page
// and its profile, in that order.
class BrowserEngineView {
public:
    virtual ~BrowserEngineView() = default;

    // The engine's own view widget.
    virtual QWidget* View() const = 0;
    // Shows `url`: in the page shown, or in a new one when a dialog of that page waits for an
    // answer (the page before then goes, however it behaves). A page that names no character
    // set is read in `textEncoding`, the one the program's own text is in.
    virtual void Load(const QUrl& url, const QString& textEncoding) = 0;
    // The window was closed: the page shown stops working but stays, frozen (its timers and
    // scripts held), when its scripts answer within a second; a page whose scripts don't
    // (an endless loop) goes with its render process, and the view stays blank.
    virtual void Pause() = 0;
    // The window is shown again: a frozen page goes on where it stopped.
    virtual void Resume() = 0;
};

}  // namespace framework

// The module's one entry, found by this name: a new view, a child of `parent` and not yet shown,
// or nullptr when the engine can't make one. It never throws: an exception would have to cross
// from the module into the program.
#define TAGPAD_BROWSER_ENGINE_ENTRY "TagpadCreateBrowserEngineView"
using TagpadCreateBrowserEngineViewFunction = framework::BrowserEngineView* (*)(QWidget* parent);
