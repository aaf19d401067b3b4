// Where the browser engine runs, and the files it needs there (WebBrowser.cpp).
#pragma once

#include <QString>

namespace framework {

enum class BrowserEngineHome {
    here,       // in this process, its module loaded at the control's first activation
    apart,      // in the preview program, which this process starts (see PreviewProcess.h)
    servingAs,  // here, this process being the preview program (see PreviewServer.h)
};
void SetBrowserEngineHome(BrowserEngineHome home);

// The preview program, in the engine module's folder.
QString PreviewProgram();

}  // namespace framework
