#include "AccessibleLeftovers.h"

#include <QAccessibleInterface>
#include <QRect>
#include <QString>

namespace framework {
namespace {

// An interface of nothing, registered only to learn the id Qt hands out next.
class Probe : public QAccessibleInterface {
public:
    bool isValid() const override { return false; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override { return {}; }
};

// Qt hands out the ids of its accessible interfaces in order, from INT_MAX + 1 upwards, each
// time the first id not in use at or after the last one handed out (it goes round only after
// two thousand million of them).
// So the id the next interface will get is the probe's, given back at once.
QAccessible::Id NextId() {
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(new Probe);
    QAccessible::deleteAccessibleInterface(id);
    return id;
}

// A cell or header of an item view that is gone: it has no object of its own, and its parent,
// the view's interface, is no more.
bool OrphanedCell(QAccessibleInterface& iface) {
    if (iface.isValid() || iface.object())
        return false;
    switch (iface.role()) {
        case QAccessible::Cell:
        case QAccessible::TreeItem:
        case QAccessible::ListItem:
        case QAccessible::ColumnHeader:
        case QAccessible::RowHeader:
            return iface.parent() == nullptr;
        default:
            return false;
    }
}

}  // namespace

AccessibleLeftovers::AccessibleLeftovers() {
    if (QAccessible::isActive())
        first_ = NextId();
}

AccessibleLeftovers::~AccessibleLeftovers() {
    if (!first_)
        return;
    // Gone round meanwhile, or handed out otherwise: nothing is given back rather than the
    // whole range looked through.
    const QAccessible::Id end = NextId();
    if (end < first_)
        return;
    for (QAccessible::Id id = first_; id != end; ++id) {
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
            iface && OrphanedCell(*iface))
            QAccessible::deleteAccessibleInterface(id);
    }
}

}  // namespace framework
