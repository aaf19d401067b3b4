// The preview program's side of PreviewProcess.h: it holds the preview window and its browser,
// the engine in its own process, and does what the program that started it asks of them.
#pragma once

#include <functional>

namespace framework {

class TForm;
class TWebBrowser;

struct TPreviewWindow {
    TForm& form;
    TWebBrowser& browser;
};

// The preview program's run, once its application object exists: makes the window with
// `createWindow` (whose form and browser live to the end of the run), tells the program that
// it is ready, and then answers the program's requests until the program closes its end of the
// channel (or ends). An error that a request raises goes back to the program as the answer,
// for the program's own error handler to show. The exit code is 0, or 1 when the window
// couldn't be made or no channel was given.
int ServePreview(const std::function<TPreviewWindow()>& createWindow);

}  // namespace framework
