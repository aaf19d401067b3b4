#include "WebBrowserUrl.h"

#include <QByteArray>

#include "AnsiQt.h"
#include "Errors.h"
#include "LocalAddresses.h"

namespace framework {

namespace {

[[noreturn]] void RaiseInvalid(const QUrl& url, const QString& text) {
    const QString reason = url.errorString();
    throw EOleError(FromQString(reason.isEmpty() ? "Invalid URL \"" + text + "\"" : reason));
}

}  // namespace

QUrl BrowserUrl(const std::string& address) {
    if (address.empty())
        return QUrl(QStringLiteral("about:blank"));
    if (address.front() == '/')
        return FileUrlOf(QByteArray(address.data(), static_cast<qsizetype>(address.size())));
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
