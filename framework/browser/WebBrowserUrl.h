// The address that the browser control's Navigate hands to the engine.
#pragma once

#include <QUrl>
#include <string>

namespace framework {

// `address` is a byte string in the ANSI code page. An absolute local path becomes the file
// URL of that very file, whatever bytes its name holds; an empty address the blank page;
// anything else goes to the engine as a user would type it into an address bar. Raises
// EOleError for an address that no URL can be made of.
QUrl BrowserUrl(const std::string& address);

}  // namespace framework
