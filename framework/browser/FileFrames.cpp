#include "FileFrames.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "UntypedPage.h"

namespace framework {

const QByteArray kFileFrameScheme = "tagpad-frame";

namespace {

// What the engine would show the file as; a file of no known kind is a page (see UntypedPage).
QByteArray KindOf(const QByteArray& path) {
    if (!KindKnownByName(path))
        return "text/html";
    return QMimeDatabase()
        .mimeTypeForFile(QString::fromLocal8Bit(path), QMimeDatabase::MatchExtension)
        .name()
        .toLatin1();
}

}  // namespace

void RegisterFileFrameScheme() {
    if (QWebEngineUrlScheme::schemeByName(kFileFrameScheme).name() == kFileFrameScheme)
        return;
    QWebEngineUrlScheme scheme(kFileFrameScheme);
    // A path, as a file URL has: relative addresses in a framed page resolve beside it. Its
    // documents get an opaque origin, the same as no other document's. Only local pages may
    // frame it, and a framed page may show local files, as a file frame may.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void FileReadGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (!url.isLocalFile())
        return;
    switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeXhr:  // fetch and XMLHttpRequest
            info.block(true);
            return;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        case QWebEngineUrlRequestInfo::ResourceTypeObject: {  // <object> and <embed>
            QUrl framed = url;
            framed.setScheme(QString::fromLatin1(kFileFrameScheme));
            info.redirect(framed);
            return;
        }
        default:
            return;
    }
}

void FileFrameHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QByteArray path = LocalPathOf(job->requestUrl());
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

}  // namespace framework
