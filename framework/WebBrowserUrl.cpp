#include "WebBrowserUrl.h"

#include <QByteArray>

#include "AnsiQt.h"
#include "Errors.h"

namespace framework {

namespace {

// The engine opens the percent-decoded bytes of a file URL's path as the name on disk, so
// the URL carries the name's own bytes: right in any code page, invalid sequences included.
// For a name in UTF-8 this is the URL that QUrl::fromLocalFile gives. The path is never read
// as a URL: "#", "?" and "%" are parts of the name.
QUrl LocalFileUrl(const std::string& path) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace

QUrl BrowserUrl(const std::string& address) {
    if (address.empty())
        return QUrl(QStringLiteral("about:blank"));
    if (address.front() == '/')
        return LocalFileUrl(address);
    // As typed into an address bar: "example.org/page" gets its scheme, a full URL stays as
    // it is.
    const QString text = ToQString(address);
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid()) {
        const QString reason = QUrl(text, QUrl::StrictMode).errorString();
        throw EOleError(reason.isEmpty() ? "Invalid URL" : FromQString(reason));
    }
    return url;
}

}  // namespace framework
