#include "KeptIconsStyle.h"

#include <QGuiApplication>
#include <QWidget>

namespace framework {

QIcon KeptIconsStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    if (option)  // drawn for one control's state: not kept
        return QProxyStyle::standardIcon(icon, option, widget);
    // The arrows follow the writing direction.
    const Qt::LayoutDirection direction =
        widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
    const int key = static_cast<int>(icon) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
    auto kept = icons_.constFind(key);
    if (kept == icons_.cend())
        kept = icons_.insert(key, QProxyStyle::standardIcon(icon, option, widget));
    return *kept;
}

}  // namespace framework
