#include "ListBox.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>

#include "AnsiQt.h"

namespace framework {

namespace {

// How much of a row is laid out for the screen: more than the widest list shows in any font. A
// names-file line may be megabytes long, and laying it out whole on every paint keeps the window
// busy for minutes.
constexpr size_t kShownBytes = 16384;

// A screen reader hears a row whole as far as it is drawn; a longer row, which may be megabytes,
// is heard by its first and last characters with "…" between, while the row itself stays as
// it is.
constexpr qsizetype kCutNameEnd = 128;

// Only the cut row's two ends are converted, so a huge row costs no more than a short one. A
// character takes at most four bytes, so this many bytes hold each end.
constexpr size_t kEndBytes = 4 * kCutNameEnd;

// The start of a row, as much of it as can be seen: the rest lies past the list's edge.
QString ShownRow(std::string_view row) {
    return ToQString(row.substr(0, kShownBytes));
}

QString AccessibleRowName(std::string_view row) {
    if (row.size() <= kShownBytes)
        return ToQString(row);
    QString start = ToQString(row.substr(0, kEndBytes)).left(kCutNameEnd);
    QString end = ToQString(row.substr(row.size() - kEndBytes)).right(kCutNameEnd - 1);
    // A character cut in two at either end is left out.
    if (!start.isEmpty() && start.back().isHighSurrogate())
        start.chop(1);
    if (!end.isEmpty() && end.front().isLowSurrogate())
        end.remove(0, 1);
    return start + QChar(0x2026) + end;
}

}  // namespace

// The entries as Qt sees them: each row converted only when it is drawn or read out.
class TListBox::Model : public QAbstractListModel {
public:
    Model(const TStringList& items, QObject* parent) : QAbstractListModel(parent), items_(items) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : items_.Count();
    }

    // The list view asks for every row's index when it lays the rows out: answered here
    // without the base class's round of virtual calls to check the bounds.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (row < 0 || row >= items_.Count() || column != 0 || parent.isValid())
            return {};
        return createIndex(row, column);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= items_.Count())
            return {};
        switch (role) {
            case Qt::DisplayRole:
                return ShownRow(items_.View(index.row()));
            case Qt::AccessibleTextRole:
                return AccessibleRowName(items_.View(index.row()));
            case Qt::SizeHintRole:
                // No width of its own: the entries are as wide as the list and cut at its edge.
                return QSize(1, itemHeight);
            default:
                return {};
        }
    }

    // An entry added at the end is a row inserted; any other change makes the rows anew.
    void BeginChange(TListChange change) {
        if (change == TListChange::Appended)
            beginInsertRows({}, items_.Count(), items_.Count());
        else
            beginResetModel();
    }
    void EndChange(TListChange change) {
        if (change == TListChange::Appended)
            endInsertRows();
        else
            endResetModel();
    }

    int itemHeight = 13;

private:
    const TStringList& items_;
};

// A single-selection list that behaves as the system's list box: a Ctrl+click or a click on
// the empty part never takes the selection away, the first arrow key in a list without a
// selection selects the entry under the focus frame, and a double click anywhere is reported.
class TListBox::View : public QListView {
public:
    std::function<void()> doubleClicked;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const QItemSelectionModel::SelectionFlags command =
            QListView::selectionCommand(index, event);
        if (!index.isValid() || (command & QItemSelectionModel::Deselect))
            return QItemSelectionModel::NoUpdate;
        return command;
    }

    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex current = currentIndex();
        const bool step = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
        if (step && current.isValid() && !selectionModel()->isSelected(current)) {
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            // The focus stays on the same row, so Qt tells screen readers nothing of a move:
            // they hear of the row as if the focus had come to it.
            if (QAccessible::isActive()) {
                QAccessibleEvent focus(this, QAccessible::Focus);
                focus.setChild(current.row());
                QAccessible::updateAccessibility(&focus);
            }
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QListView::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && doubleClicked)
            doubleClicked();
    }
};

TListBox::TListBox(TForm& owner) : TControl(owner, new View) {
    view_ = static_cast<View*>(Widget());
    model_ = new Model(items_, view_);
    view_->setModel(model_);
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTextElideMode(Qt::ElideNone);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    items_.OnChanging = [this](TListChange change) { model_->BeginChange(change); };
    items_.OnChange = [this](TListChange change) {
        model_->EndChange(change);
        // Nothing stays selected, and no click is reported for it: the selection handler
        // finds the index it already has. A reset has cleared the selection by itself.
        itemIndex_ = -1;
        if (change == TListChange::Appended)
            view_->selectionModel()->clear();
    };
    QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, [this] {
        const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
        const int index = selected.isEmpty() ? -1 : selected.first().row();
        if (index == itemIndex_)
            return;
        itemIndex_ = index;
        Fire(OnClick);
    });
    view_->doubleClicked = [this] { Fire(OnDblClick); };
}

// The view and its model read the entries: they go first.
TListBox::~TListBox() {
    DestroyWidget();
}

TStringList& TListBox::Items() {
    return items_;
}
const TStringList& TListBox::Items() const {
    return items_;
}

int TListBox::ItemIndex() const {
    return itemIndex_;
}

void TListBox::SetItemHeight(int height) {
    model_->BeginChange(TListChange::Other);
    model_->itemHeight = height;
    model_->EndChange(TListChange::Other);
    itemIndex_ = -1;
}

}  // namespace framework
