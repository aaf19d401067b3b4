#include "BoxText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace framework {
namespace {

const QChar kEllipsis(0x2026);

// Where the part of `text` that takes at most `lines` lines of `columns` characters ends,
// read from the start (`step` 1) or, backwards from the end, where it starts (`step` -1). A line
// break begins a new line; a line longer than `columns` wraps onto as many as it needs.
qsizetype Fit(const QString& text, int step, qsizetype lines, qsizetype columns) {
    qsizetype used = 1, column = 0;
    qsizetype at = step > 0 ? 0 : text.size();
    const auto more = [&] { return step > 0 ? at < text.size() : at > 0; };
    for (; more(); at += step) {
        const QChar c = step > 0 ? text[at] : text[at - 1];
        if (c == '\n') {
            ++used;
            column = 0;
        } else if (column++ > 0 && (column - 1) % columns == 0) {
            ++used;
        }
        if (used > lines)
            break;
    }
    return at;
}

// Never splits a character that takes two UTF-16 units.
qsizetype AwayFromSurrogates(const QString& text, qsizetype at) {
    if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
        return at - 1;
    return at;
}

}  // namespace

QString ElidedInTheMiddle(const QString& text, int lines, int columns) {
    const qsizetype half = std::max(1, lines / 2);
    const qsizetype width = std::max(1, columns);
    const qsizetype headEnd = Fit(text, 1, half, width);
    if (headEnd == text.size())
        return text;
    const qsizetype tailStart = Fit(text, -1, half, width);
    if (tailStart <= headEnd)
        return text;
    return text.left(AwayFromSurrogates(text, headEnd)) + kEllipsis +
           text.mid(AwayFromSurrogates(text, tailStart));
}

QString ElidedToScreenful(const QString& text, const QFont& font, const QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // A message box wraps its text to half the screen's width, 500 pixels at most, less its
    // icon and margins (it grows wider, up to a limit, only for a word that doesn't fit). Half
    // the screen's height leaves room for its title and button, and for the ends of lines
    // that wrap at a word.
    const int width = std::max(100, std::min(area.width() / 2, 500) - 100);
    const QFontMetrics metrics(font);
    const int lines = area.height() / 2 / std::max(1, metrics.lineSpacing());
    const int columns = width / std::max(1, metrics.averageCharWidth());
    return ElidedInTheMiddle(text, lines, columns);
}

}  // namespace framework
