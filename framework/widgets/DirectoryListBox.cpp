/*
 * Shows the current directory as a chain of folders, one row each, indented by depth. The path is
 * read once at construction and split into names; Fill turns these into rows that carry their
 * depth, which the delegate reads back when it paints.
 */
#include "DirectoryListBox.h"

#include <QListWidget>
#include <QStyledItemDelegate>

#include <vector>

#include "AnsiQt.h"
#include "Files.h"

namespace framework {
namespace {

constexpr int kDepthRole = Qt::UserRole;
constexpr int kIndentPerLevel = 7;

// Each folder is indented one step further than its parent, as in a tree.
class ChainDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Only the left edge moves: "main" in "/work/main" has depth 2 and starts 14 pixels in.
        indented.rect.adjust(index.data(kDepthRole).toInt() * kIndentPerLevel, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

// "/", then each folder's name: "/work/main" gives "/", "work", "main".
std::vector<std::string> FolderChain(const std::string& directory) {
    std::vector<std::string> chain{"/"};
    size_t start = 1;
    while (start < directory.size()) {
        size_t end = directory.find('/', start);
        if (end == std::string::npos)
            end = directory.size();
        // Doubled or trailing slashes give empty pieces, which are skipped: "/work//main" still
        // gives three entries.
        if (end > start)
            chain.push_back(directory.substr(start, end - start));
        start = end + 1;
    }
    return chain;
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(TForm& owner)
    : TControl(owner, new QListWidget),
      list_(static_cast<QListWidget*>(Widget())),
      directory_(CurrentDirectory()) {
    // The view doesn't take ownership of a delegate, so the list is made its parent to have it
    // deleted.
    list_->setItemDelegate(new ChainDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Fill();
}

void TDirectoryListBox::SetItemHeight(int height) {
    // The height is stored in each row's size hint, so the rows are built again.
    itemHeight_ = height;
    Fill();
}

void TDirectoryListBox::Fill() {
    list_->clear();
    const std::vector<std::string> chain = FolderChain(directory_);
    for (size_t depth = 0; depth < chain.size(); ++depth) {
        // No folder icons: loading them would cost the start-up more than the whole list.
        auto* item = new QListWidgetItem(ToQString(chain[depth]), list_);
        item->setData(kDepthRole, static_cast<int>(depth));
        item->setSizeHint(QSize(1, itemHeight_));
    }
    // The chain holds at least "/", so there is always a last row: the directory itself.
    list_->setCurrentRow(list_->count() - 1);
}

}  // namespace framework
