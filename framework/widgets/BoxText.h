// The text a message box shows. A message may quote a file's name or a line of a file, of any
// length; laid out whole, a few megabytes keep the window busy for minutes. So a box shows at
// most a screenful: the start and the end of the message, with "…" in place of the middle.
#pragma once

#include <QString>

class QFont;
class QScreen;

namespace framework {

// At most `lines` lines of at most `columns` characters each (a long line counts as the lines
// it wraps to), half from the start and half from the end; `text` itself when it fits.
QString ElidedInTheMiddle(const QString& text, int lines, int columns);

// The same, for a screenful of `screen` in `font`.
QString ElidedToScreenful(const QString& text, const QFont& font, const QScreen* screen);

}  // namespace framework
