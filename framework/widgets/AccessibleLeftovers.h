// Qt's tree view makes a new accessible interface for a cell each time it is asked for one
// (by a screen reader, or by the accessibility bridge for the view's own selection events),
// registers it and never deletes it: each lives, with its entries in Qt's cache, until the
// program ends. A window whose views go with it can give back what it left so.
#pragma once

#include <QAccessible>

namespace framework {

// While it lives, it marks where Qt's accessible interfaces made from now on begin; when it
// goes, it deletes those of them that belong to no object and whose item view is gone. Made
// around a window's life, after the window itself has gone.
class AccessibleLeftovers {
public:
    AccessibleLeftovers();
    AccessibleLeftovers(const AccessibleLeftovers&) = delete;
    AccessibleLeftovers& operator=(const AccessibleLeftovers&) = delete;
    ~AccessibleLeftovers();

private:
    QAccessible::Id first_ = 0;
};

}  // namespace framework
