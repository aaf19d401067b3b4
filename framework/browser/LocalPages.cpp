#include "LocalPages.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace framework {

const QByteArray kLocalPageScheme = "tagpad-page";

namespace {

// Enough for every document of a long session that may still load; the oldest go first.
constexpr qsizetype kAddressesKept = 4096;

bool IsPageScheme(const QUrl& url) {
    return url.scheme() == QLatin1String(kLocalPageScheme);
}
bool IsLocal(const QUrl& url) {
    return IsPageScheme(url) || url.isLocalFile();
}

// The path with "." and ".." resolved, as the engine resolves it, over the name's own bytes.
QString CleanPath(const QByteArray& path) {
    return QDir::cleanPath(QString::fromLatin1(path));
}

QString NameOf(const QByteArray& path) {
    return QFileInfo(QString::fromLocal8Bit(path)).fileName();
}

// The engine knows a file's kind by its extension alone, from its own list and the system's
// MIME database (the one Qt reads too); a file with none it sniffs, and never as HTML.
bool KindKnownByName(const QByteArray& path) {
    const QString name = NameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return false;  // no extension (a leading dot only hides the file)
    return !QMimeDatabase().mimeTypesForFileName(name).isEmpty();
}

// What a document is shown as: a file whose name doesn't say what it is is a page, since the
// program's documents are HTML ("index", "page.draft").
QByteArray KindOf(const QByteArray& path) {
    if (!KindKnownByName(path))
        return "text/html";
    return QMimeDatabase()
        .mimeTypeForFile(QString::fromLocal8Bit(path), QMimeDatabase::MatchExtension)
        .name()
        .toLatin1();
}

// A script runs only from a file that is one: a text file whose lines happen to be script
// ("secret = ...") would hand its contents to the page.
bool IsScriptFile(const QByteArray& path) {
    // By name, not by kinship: JSON is a kind of JavaScript to the MIME database.
    for (const QMimeType& kind : QMimeDatabase().mimeTypesForFileName(NameOf(path)))
        if (kind.name() == QLatin1String("application/javascript") ||
            kind.name() == QLatin1String("text/javascript"))
            return true;
    return false;
}

QUrl FileUrlOf(const QByteArray& path) {
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace

void RegisterLocalPageScheme() {
    if (QWebEngineUrlScheme::schemeByName(kLocalPageScheme).name() == kLocalPageScheme)
        return;
    QWebEngineUrlScheme scheme(kLocalPageScheme);
    // A host, so that each address's token is an origin of its own; no port. Its documents may
    // show local files, as a file page may; nothing else may load it.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray LocalPathOf(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl LocalPageAddresses::Make(const QByteArray& path) {
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    paths_.insert(token, path);
    order_.append(token);
    if (order_.size() > kAddressesKept)
        paths_.remove(order_.takeFirst());
    return QUrl::fromEncoded(
        kLocalPageScheme + "://" + token.toLatin1() + path.toPercentEncoding("/"),
        QUrl::StrictMode);
}

bool LocalPageAddresses::Made(const QUrl& url) const {
    if (!IsPageScheme(url))
        return false;
    const auto made = paths_.constFind(url.host());
    return made != paths_.constEnd() && CleanPath(*made) == CleanPath(LocalPathOf(url));
}

void LocalPageGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    using Info = QWebEngineUrlRequestInfo;
    const QUrl url = info.requestUrl();
    const Info::ResourceType type = info.resourceType();
    const QString scheme = url.scheme();
    // Bytes the page holds already.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return;
    const QUrl initiator = info.initiator();
    // The program's own navigation: a page address it made, or what it was told to show.
    if (initiator.isEmpty() && type == Info::ResourceTypeMainFrame)
        return;
    if (!IsLocal(url)) {
        // A web page that the program itself went to may use the web; a local one never.
        const QString from = initiator.scheme();
        if (from != QLatin1String("http") && from != QLatin1String("https"))
            info.block(true);
        return;
    }
    const QByteArray path = LocalPathOf(url);
    switch (type) {
        case Info::ResourceTypeMainFrame:  // a link to another local page
        case Info::ResourceTypeSubFrame:
        case Info::ResourceTypeObject:  // <object> and <embed>
            // A document of its own origin: shown, never read by the page that holds it.
            if (!addresses_.Made(url)) {
                QUrl own = addresses_.Make(path);
                own.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
                own.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
                info.redirect(own);
            }
            return;
        case Info::ResourceTypeScript:
            if (!IsScriptFile(path)) {
                info.block(true);
                return;
            }
            [[fallthrough]];
        case Info::ResourceTypeStylesheet:
        case Info::ResourceTypeImage:
        case Info::ResourceTypeFontResource:
        case Info::ResourceTypeMedia:
        case Info::ResourceTypeFavicon:
            // Shown from the file itself, whose origin is not the page's.
            if (IsPageScheme(url))
                info.redirect(FileUrlOf(path));
            return;
        default:  // requests a script reads, workers, sockets, prefetches, pings, reports
            info.block(true);
            return;
    }
}

void LocalPageHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!addresses_.Made(url)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QByteArray path = LocalPathOf(url);
    // Without blocking, so that a FIFO or a device never holds the page up.
    const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        job->fail(errno == ENOENT ? QWebEngineUrlRequestJob::UrlNotFound
                                  : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    auto* file = new QFile(job);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    job->reply(KindOf(path), file);
}

bool PageMayNavigateTo(const QUrl& url) {
    const QString scheme = url.scheme();
    return IsLocal(url) || scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
           scheme == QLatin1String("about");
}

}  // namespace framework
