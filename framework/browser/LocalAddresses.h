// The addresses at which the browser control shows local files: a file URL that carries the
// name's own bytes, and the schemes of the program's own addresses for pages and what they
// show (see LocalPages.h). Shared by the control, which makes a file's URL from the address it
// is given, and the engine's module, which shows it.
#pragma once

#include <QByteArray>
#include <QUrl>

namespace framework {

inline const QByteArray kLocalPageScheme = "tagpad-page";
inline const QByteArray kShownFileScheme = "tagpad-file";

// The engine opens the percent-decoded bytes of a file URL's path as the name on disk, so
// the URL carries the name's own bytes: right in any code page, invalid sequences included.
// For a name in UTF-8 this is the URL that QUrl::fromLocalFile gives. The path is never read
// as a URL: "#", "?" and "%" are parts of the name.
inline QUrl FileUrlOf(const QByteArray& path) {
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace framework
