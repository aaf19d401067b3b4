#include "BoxText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace framework {
namespace {

const QChar kEllipsis(0x2026);

// How many lines the text from `from` on takes (forward) or the text before `from` takes
// (backward), up to `lines`; returns where that part ends (or starts). A line of n characters
// takes ceil(n / columns) lines, an empty one takes one.
qsizetype FitForward(const QString& text, qsizetype from, qsizetype lines, qsizetype columns) {
    qsizetype used = 0, column = 0, at = from;
    for (; at < text.size(); ++at) {
        if (text[at] == '\n') {
            ++used;
            column = 0;
        } else if (column++ % columns == 0) {
            ++used;  // this character starts a new line on the screen
        }
        if (used > lines)
            break;
    }
    return at;
}

qsizetype FitBackward(const QString& text, qsizetype to, qsizetype lines, qsizetype columns) {
    qsizetype used = 0, column = 0, at = to;
    for (; at > 0; --at) {
        if (text[at - 1] == '\n') {
            ++used;
            column = 0;
        } else if (column++ % columns == 0) {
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
    const qsizetype headEnd = FitForward(text, 0, half, width);
    if (headEnd == text.size())
        return text;
    const qsizetype tailStart = FitBackward(text, text.size(), half, width);
    if (tailStart <= headEnd)
        return text;
    return text.left(AwayFromSurrogates(text, headEnd)) + kEllipsis +
           text.mid(AwayFromSurrogates(text, tailStart));
}

QString ElidedToScreenful(const QString& text, const QFont& font, const QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    const QFontMetrics metrics(font);
    const int lines = area.height() / std::max(1, metrics.lineSpacing());
    const int columns = area.width() / std::max(1, metrics.averageCharWidth());
    return ElidedInTheMiddle(text, lines, columns);
}

}  // namespace framework
