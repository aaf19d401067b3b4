#include "LocalPages.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "Files.h"

namespace framework {

namespace {

// Enough for every document of a long session that may still load; the oldest go first.
constexpr qsizetype kAddressesKept = 4096;
// The one host of the scheme of what pages show: one origin, which no document ever has.
const QByteArray kShownFileHost = "file";
const QString kTicketKey = QStringLiteral("tagpad-ticket");

bool IsPageScheme(const QUrl& url) {
    return url.scheme() == QLatin1String(kLocalPageScheme);
}
bool IsShownFileScheme(const QUrl& url) {
    return url.scheme() == QLatin1String(kShownFileScheme);
}
bool IsLocal(const QUrl& url) {
    return IsPageScheme(url) || IsShownFileScheme(url) || url.isLocalFile();
}

QUrl PageUrl(const QString& token, const QByteArray& path) {
    return QUrl::fromEncoded(
        kLocalPageScheme + "://" + token.toLatin1() + path.toPercentEncoding("/"),
        QUrl::StrictMode);
}

QString NewToken() {
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
}

// Keeps `key` with `value`, forgetting the oldest beyond what may still be asked for.
void Keep(QHash<QString, QByteArray>& kept, QList<QString>& order, const QString& key,
          const QByteArray& value) {
    kept.insert(key, value);
    order.append(key);
    if (order.size() > kAddressesKept)
        kept.remove(order.takeFirst());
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

// Where a page asks for what it shows.
QUrl ShownFileUrlOf(const QByteArray& path) {
    return QUrl::fromEncoded(
        kShownFileScheme + "://" + kShownFileHost + path.toPercentEncoding("/"), QUrl::StrictMode);
}

// The file at `path` opened for reading, if it is a regular file, without blocking (so that a
// FIFO or a device never holds the page up); else -1, with the system's text for the cause.
int OpenShownFile(const QByteArray& path, QByteArray& cause) {
    struct stat info {};
    const int fd = OpenWithoutWaiting(path.toStdString(), O_RDONLY, info);
    if (fd < 0) {
        cause = strerror(errno);
        return -1;
    }
    if (S_ISREG(info.st_mode))
        return fd;
    cause = S_ISDIR(info.st_mode) ? strerror(EISDIR) : "Not a regular file";
    close(fd);
    return -1;
}

QByteArray HtmlEscaped(QByteArray text) {
    return text.replace('&', "&amp;")
        .replace('<', "&lt;")
        .replace('>', "&gt;")
        .replace('"', "&quot;");
}

}  // namespace

void RegisterLocalPageScheme() {
    if (QWebEngineUrlScheme::schemeByName(kLocalPageScheme).name() == kLocalPageScheme)
        return;
    QWebEngineUrlScheme scheme(kLocalPageScheme);
    // A host, so that each address's token is an origin of its own; no port. Its documents may
    // show local files, as a file page may; nothing else may load it. A secure context, as a
    // file page is, so that a page finds the interfaces it would find there (and the program
    // refuses what they ask for).
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // Not open to reads from other origins (no CorsEnabled): the engine refuses a load in CORS
    // mode before it reaches the handler. Local access, so that the engine follows the
    // handler's ticket on to the file.
    QWebEngineUrlScheme shown(kShownFileScheme);
    shown.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    shown.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    shown.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(shown);
}

QByteArray LocalPathOf(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl LocalPageAddresses::Make(const QByteArray& path) {
    const QString token = NewToken();
    Keep(paths_, order_, token, path);
    return PageUrl(token, path);
}

QUrl LocalPageAddresses::Shown(const QByteArray& path) {
    const auto kept = shown_.constFind(path);
    if (kept == shown_.constEnd() || !paths_.contains(*kept)) {
        const QString token = NewToken();
        Keep(paths_, order_, token, path);
        shown_.insert(path, token);
        return PageUrl(token, path);
    }
    // The newest again, so that it is the last to be forgotten.
    order_.removeOne(*kept);
    order_.append(*kept);
    return PageUrl(*kept, path);
}

bool LocalPageAddresses::Made(const QUrl& url) const {
    if (!IsPageScheme(url))
        return false;
    const auto made = paths_.constFind(url.host());
    return made != paths_.constEnd() && CleanPath(*made) == CleanPath(LocalPathOf(url));
}

bool LocalPageAddresses::MadeOrigin(const QUrl& origin) const {
    return IsPageScheme(origin) && paths_.contains(origin.host());
}

QUrl LocalPageAddresses::Ticket(const QByteArray& path) {
    const QString ticket = NewToken();
    Keep(tickets_, ticketOrder_, ticket, path);
    QUrl url = FileUrlOf(path);
    url.setQuery(kTicketKey + '=' + ticket);
    return url;
}

bool LocalPageAddresses::TakeTicket(const QUrl& url) {
    if (!url.isLocalFile() || !url.query().startsWith(kTicketKey + '='))
        return false;
    const QString ticket = url.query().mid(kTicketKey.size() + 1);
    const auto made = tickets_.constFind(ticket);
    if (made == tickets_.constEnd())
        return false;
    const bool same = CleanPath(*made) == CleanPath(LocalPathOf(url));
    tickets_.erase(made);
    ticketOrder_.removeOne(ticket);
    return same;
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
        case Info::ResourceTypeMedia:
        case Info::ResourceTypeFavicon:
            // Asked for at the scheme of what pages show; from there on to the file only with
            // the handler's ticket. A file URL without one goes the same way.
            if (!IsShownFileScheme(url) && !addresses_.TakeTicket(url))
                info.redirect(ShownFileUrlOf(path));
            return;
        case Info::ResourceTypeFontResource:
            // Always loaded in CORS mode, so straight from the file: the engine only draws a
            // font (a file that is none it refuses), and no script gets at its bytes.
            if (IsPageScheme(url))
                info.redirect(FileUrlOf(path));
            return;
        default:  // requests a script reads, workers, sockets, prefetches, pings, reports
            info.block(true);
            return;
    }
}

void LocalPageHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (!IsShownFileScheme(job->requestUrl())) {
        ServeDocument(job);
        return;
    }
    // Only a load of a page the program shows, and one the engine found doesn't read what it
    // gets: on to the file, where the engine marks what it loads as not the page's own.
    if (job->requestMethod() != "GET" || !addresses_.MadeOrigin(job->initiator())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    job->redirect(addresses_.Ticket(LocalPathOf(job->requestUrl())));
}

void LocalPageHandler::ServeDocument(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!addresses_.Made(url)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QByteArray path = LocalPathOf(url);
    QByteArray cause;
    const int fd = OpenShownFile(path, cause);
    if (fd < 0) {
        ReplyCannotOpen(job, path, cause);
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

// The page shown for a file that can't be read: its own path, as the user chose it, and the
// system's text for the cause, as the program's own error for that file gives them, rather than
// the engine's error page, which names the program's address for it. The path's bytes stay as
// they are, in the code page that the page declares.
void LocalPageHandler::ReplyCannotOpen(QWebEngineUrlRequestJob* job, const QByteArray& path,
                                       const QByteArray& cause) {
    const QByteArray name = HtmlEscaped(path);
    auto* page = new QBuffer(job);
    page->setData("<!DOCTYPE html><meta charset=\"" +
                  HtmlEscaped(addresses_.TextEncoding().toLatin1()) + "\"><title>" + name +
                  "</title><p>Cannot open file \"" + name + "\". " + HtmlEscaped(cause) + ".</p>");
    page->open(QIODevice::ReadOnly);
    job->reply("text/html", page);
}

bool ShownFromFileUrl(const QByteArray& path) {
    // A file whose name says nothing is shown as a page (KindOf), never as text. A text file
    // that can't be read goes to an address of its own too, whose page names it.
    QByteArray cause;
    const int fd = KindOf(path) == "text/plain" ? OpenShownFile(path, cause) : -1;
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool PageMayNavigateTo(const QUrl& url) {
    const QString scheme = url.scheme();
    return IsLocal(url) || scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
           scheme == QLatin1String("about");
}

}  // namespace framework
