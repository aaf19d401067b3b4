// How the preview shows a page from the disk: as a desktop browser shows a local file, and no
// more. Its style sheets, images, scripts, fonts, media and frames load and show, wherever on
// the disk they are, but no script of it learns a byte of any other file, nor of what another
// page stored, and it reaches no network.
//
// The engine gives that to no file page by itself: while file pages may load local files they
// all share one origin and read every file they load (its LocalContentCanAccessFileUrls
// setting), and without that they load none. So a local page is shown at an address of the
// program's own scheme whose host is a token the program made for that one document: each page
// and each frame is an origin of its own, which shares nothing (storage included) with any
// other. What it shows loads from the file itself, a different origin, so its bytes stay out of
// the page's reach (a canvas that drew its image is tainted, a style sheet's rules are closed).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

namespace framework {

// Makes the page scheme known to the engine; before the engine starts, once.
void RegisterLocalPageScheme();
extern const QByteArray kLocalPageScheme;

// The addresses the program made for the documents it shows, each with a token of its own.
class LocalPageAddresses {
public:
    // A new address, of a new origin, for the local file at `path` (its name's own bytes).
    QUrl Make(const QByteArray& path);
    // Whether `url` is an address made here, for the file it names.
    bool Made(const QUrl& url) const;

private:
    QHash<QString, QByteArray> paths_;  // by token
    QList<QString> order_;              // oldest first, to forget the oldest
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

// Serves the page scheme: only the documents at the addresses the program made.
class LocalPageHandler final : public QWebEngineUrlSchemeHandler {
public:
    LocalPageHandler(const LocalPageAddresses& addresses, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), addresses_(addresses) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const LocalPageAddresses& addresses_;
};

// Whether a page may navigate to `url` by itself (a link, a form, a script): only to local
// pages, never away to the network.
bool PageMayNavigateTo(const QUrl& url);

// The name's own bytes of a local file's URL or of a page address, whatever the code page.
QByteArray LocalPathOf(const QUrl& url);

}  // namespace framework
