/*
 * Converts between byte strings in the current code page and Qt strings by way of UTF-16, whose
 * code units QChar and char16_t both hold, hence the casts.
 */
#include "AnsiQt.h"

#include "CodePage.h"

namespace framework {

QString ToQString(std::string_view ansi) {
    const std::u16string text = AnsiCodePage::Current().ToUtf16(ansi);
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text) {
    return AnsiCodePage::Current().FromUtf16(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace framework
