// Local files that the engine would show as text although they are pages: a file whose name
// says nothing of its kind ("index", "page.draft"). The program's documents are HTML, so such a
// file is handed to the engine as an HTML page, at its own address.
#pragma once

#include <QByteArray>
#include <optional>

class QUrl;

namespace framework {

// The bytes of the local file at `url` when they are to be shown as a page the engine would
// not take for one: a regular file whose name has no extension, or one that no known kind of
// file has, and that the engine can be handed whole (see the limit in the source). Otherwise
// (another scheme, a known kind, no such file, a folder, a FIFO, a device, a file too big or
// unreadable) nothing, and the engine loads the address itself.
std::optional<QByteArray> UntypedLocalPage(const QUrl& url);

// The name's own bytes of a local file's URL, whatever the code page.
QByteArray LocalPathOf(const QUrl& url);

// Whether the engine knows what kind of file the name at `path` is.
bool KindKnownByName(const QByteArray& path);

}  // namespace framework
