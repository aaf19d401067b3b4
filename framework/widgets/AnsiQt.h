// Where the program's bytes meet Qt's Unicode strings. Lossless both ways for any byte string.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace framework {

QString ToQString(std::string_view ansi);
std::string FromQString(const QString& text);

}  // namespace framework
