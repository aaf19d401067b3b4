#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

namespace framework {

// The application's style, each of its standard icons made once. The style makes a new icon
// at every call, and each new icon's pixmaps go into the application's pixmap cache under new
// keys; every file dialog asks again for its buttons' and its files' icons, and Qt 6.4 keeps
// each cache key's name for good, even once its pixmap is gone. Icons made once are found in
// the cache again, so a session's dialogs leave nothing behind.
class KeptIconsStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    mutable QHash<int, QIcon> icons_;
};

}  // namespace framework
