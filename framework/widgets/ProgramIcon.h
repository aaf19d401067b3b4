// The program's icon, looked up only when something first draws it.
#pragma once

#include <QIcon>
#include <QString>

namespace framework {

// `themeName` from the installed icon theme where it can be drawn, else the image in
// `fallbackFile`. Making it costs nothing: the theme is searched and the image decoded the
// first time the icon is drawn or asked for its sizes, which may wait until the windows are
// on the screen.
QIcon ProgramIcon(const QString& themeName, const QString& fallbackFile);

// The same icon found at once: the theme searched and the image decoded now.
QIcon FoundProgramIcon(const QString& themeName, const QString& fallbackFile);

}  // namespace framework
