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

[[noreturn]] void RaiseInvalid(const QUrl& url, const QString& text) {
    const QString reason = url.errorString();
    throw EOleError(FromQString(reason.isEmpty() ? "Invalid URL \"" + text + "\"" : reason));
}

}  // namespace

QUrl BrowserUrl(const std::string& address) {
    if (address.empty())
        return QUrl(QStringLiteral("about:blank"));
    if (address.front() == '/')
        return LocalFileUrl(address);
    // A URL goes as it is; an address without a scheme as an address bar takes it
    // ("example.org" is "http://example.org"). What no URL can be made of is refused here,
    // before the engine sees it.
    const QString text = ToQString(address);
    const QUrl url(text);
    if (!url.isValid())
        RaiseInvalid(url, text);
    if (!url.isRelative())
        return url;
    const QUrl completed = QUrl::fromUserInput(text);
    if (!completed.isValid())
        RaiseInvalid(completed, text);
    return completed;
}

}  // namespace framework
