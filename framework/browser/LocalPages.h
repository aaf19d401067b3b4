// How the preview shows a page from the disk: as a desktop browser shows a local file, and no
// more. Its style sheets, images, scripts, fonts, media and frames load and show, wherever on
// the disk they are; of another file its scripts learn only what a browser's file page learns,
// the values of the scripts and style sheets it shows (run, or applied to its own elements),
// never the bytes of a file nor what another page stored; and it reaches no network (see
// PrepareBrowserEngine), so that what it learns stays with it.
//
// The engine gives that to no file page by itself: while file pages may load local files they
// all share one origin and read every file they load (its LocalContentCanAccessFileUrls
// setting), and without that they load none. So a local page is shown at an address of the
// program's own scheme whose host is a token the program made for that one document: each file
// the program shows and each frame is an origin of its own, which shares nothing (storage
// included) with any other; a file shown again keeps its token, as a page reloaded keeps its
// origin. What it shows is asked for at a second scheme of the program's, on an origin no page
// has, and the program answers only with the file itself, so its bytes stay out of the page's
// reach: a canvas that drew its image is tainted, a style sheet's rules are closed, and a load
// that asks to read (the crossorigin attribute, a module) is refused by the engine before it
// reaches the program, since that scheme grants no reads to other origins.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include "LocalAddresses.h"

namespace framework {

// Makes the page scheme known to the engine; before the engine starts, once.
void RegisterLocalPageScheme();

// The addresses the program made for the documents it shows, each with a token of its own.
class LocalPageAddresses {
public:
    // A new address, of a new origin, for the local file at `path` (its name's own bytes).
    QUrl Make(const QByteArray& path);
    // The address at which the program shows the file at `path`: the same at each preview of
    // it, so that the file keeps its origin (and its render process) from one preview to the
    // next, as a page reloaded in a browser does; no other file has it.
    QUrl Shown(const QByteArray& path);
    // Whether `url` is an address made here, for the file it names.
    bool Made(const QUrl& url) const;
    // Whether `origin` is that of a document shown at an address made here.
    bool MadeOrigin(const QUrl& origin) const;

    // The file URL of `path` with a ticket for one load; the one way a page's load reaches a
    // file, after the engine has found that the load doesn't read what it gets.
    QUrl Ticket(const QByteArray& path);
    // Whether `url` carries a ticket made here for its file; the ticket is used up.
    bool TakeTicket(const QUrl& url);

    // The character set the documents are read in where they name none: the program's code
    // page, in which the names of their files are written too.
    void SetTextEncoding(const QString& encoding) { textEncoding_ = encoding; }
    const QString& TextEncoding() const { return textEncoding_; }

private:
    QHash<QString, QByteArray> paths_;    // by token
    QList<QString> order_;                // oldest first, to forget the oldest
    QHash<QByteArray, QString> shown_;    // the token of each file the program showed
    QHash<QString, QByteArray> tickets_;  // by ticket
    QList<QString> ticketOrder_;
    QString textEncoding_ = QStringLiteral("UTF-8");
};

// Decides each request of the preview by who asked and for what: the program's own navigation
// goes; a page's documents (links to local pages, frames) get an address of their own; what a
// page shows loads from the file, a script only from a script file; anything else a page asks
// for (a request its script reads, a worker, a socket, the network) is refused.
class LocalPageGuard final : public QWebEngineUrlRequestInterceptor {
public:
    LocalPageGuard(LocalPageAddresses& addresses, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), addresses_(addresses) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    LocalPageAddresses& addresses_;
};

// Serves both schemes: the page scheme only the documents at the addresses the program made;
// the scheme of what pages show only to those documents, and only as a ticket to the file.
class LocalPageHandler final : public QWebEngineUrlSchemeHandler {
public:
    LocalPageHandler(LocalPageAddresses& addresses, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), addresses_(addresses) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void ServeDocument(QWebEngineUrlRequestJob* job);
    void ReplyCannotOpen(QWebEngineUrlRequestJob* job, const QByteArray& path,
                         const QByteArray& cause);
    LocalPageAddresses& addresses_;
};

// Whether the program shows the local file at `path` from its own file URL: a plain text file
// that can be read, in which nothing runs, keeps the engine's own title (its name). Every other
// file is shown at an address made for it, whose page names the file when it can't be read.
bool ShownFromFileUrl(const QByteArray& path);

// Whether a page may navigate to `url` by itself (a link, a form, a script): only to local
// pages, never away to the network.
bool PageMayNavigateTo(const QUrl& url);

// The name's own bytes of a local file's URL or of a page address, whatever the code page.
QByteArray LocalPathOf(const QUrl& url);

}  // namespace framework
