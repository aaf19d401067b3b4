#include "UntypedPage.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace framework {

namespace {

// A page handed to the engine travels as a data: URL, which the engine takes up to 2 MiB long.
constexpr qsizetype kMaxDataUrl = 2 * 1024 * 1024;
const QByteArray kDataUrlPrefix = "data:text/html,";

// The whole of a regular file of at most `limit` bytes; nothing for anything else. Opened
// without blocking, so that a FIFO or a device never holds the preview up.
std::optional<QByteArray> ReadRegularFile(const QByteArray& path, qsizetype limit) {
    const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray read(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < read.size()) {
            const ssize_t n = ::read(fd, read.data() + got, static_cast<size_t>(read.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got == read.size())
            bytes = std::move(read);
    }
    close(fd);
    return bytes;
}

}  // namespace

// The engine knows a file's kind by its extension alone, from its own list and the system's
// MIME database (the one Qt reads too); a file with none it sniffs, and never as HTML.
bool KindKnownByName(const QByteArray& path) {
    const QString name = QFileInfo(QString::fromLocal8Bit(path)).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return false;  // no extension (a leading dot only hides the file)
    return !QMimeDatabase().mimeTypesForFileName(name).isEmpty();
}

QByteArray LocalPathOf(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

std::optional<QByteArray> UntypedLocalPage(const QUrl& url) {
    if (!url.isLocalFile() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QByteArray path = LocalPathOf(url);
    if (KindKnownByName(path))
        return std::nullopt;
    // Percent-encoding at most triples a byte; a bigger file is checked once read.
    std::optional<QByteArray> page = ReadRegularFile(path, kMaxDataUrl);
    if (page && kDataUrlPrefix.size() + page->toPercentEncoding().size() > kMaxDataUrl)
        return std::nullopt;
    return page;
}

}  // namespace framework
