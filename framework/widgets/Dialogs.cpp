#include "Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

#include "AccessibleLeftovers.h"
#include "AnsiQt.h"
#include "Form.h"

namespace framework {
namespace {

enum class Purpose { Open, Save };

// Where a dialog starts before it has a name of its own: the user's documents folder
// (XDG_DOCUMENTS_DIR), or the home folder where there is none. Never the folder the program
// started in, which holds the tag library and may well be read-only.
QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

// The folder of the name last confirmed in either dialog in this run. A dialog without a name
// of its own starts there, as the system's dialogs start in the folder last used; before any
// confirmation, or once that folder is gone, in the documents folder.
QString& LastConfirmedFolder() {
    static QString folder;
    return folder;
}

QString StartingFolder() {
    const QString& last = LastConfirmedFolder();
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    return DocumentsFolder();
}

// The blank icon of the file lists' headers: one for the program's life, given back before the
// application object goes (no pixmap outlives it).
QIcon& HeaderBlank() {
    static QIcon blank;
    static const bool givenBack = [] {
        qAddPostRoutine([] { HeaderBlank() = QIcon(); });
        return true;
    }();
    (void)givenBack;
    return blank;
}

// The dialog's files as Qt's file system model gives them, but for the name column's header:
// the model answers its icon, a blank that keeps the header's text in line with the names
// under it, with a new image each time it is asked, and the header asks at every paint; each
// new image becomes a new pixmap, and the icon engine caches a copy of each under a key of
// its own, in a cache that counts a 16x1 blank as 64 bytes of its 10 MB and so keeps them all.
// The same blank, made once, is cached once.
class SteadyHeaderIcon : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        QVariant data = QIdentityProxyModel::headerData(section, orientation, role);
        if (role != Qt::DecorationRole || data.typeId() != QMetaType::QImage)
            return data;
        QIcon& blank = HeaderBlank();
        if (blank.isNull())
            blank = QIcon(QPixmap::fromImage(data.value<QImage>()));
        return blank;
    }
};

// Runs a modal file dialog with the name `file` last confirmed in its name box, in that name's
// folder; on confirmation `file` takes the full path chosen. Either dialog takes any name typed,
// existing or not, in a folder that exists or not (the command that uses it reports what
// fails). No filter, no default suffix, no title or button text of our own, no question
// before replacing a file.
bool RunFileDialog(TForm& owner, Purpose purpose, TFileDialog& file) {
    // Its views' cells, as a screen reader sees them, go with the dialog.
    const AccessibleLeftovers leftovers;
    QFileDialog dialog(owner.Widget());
    dialog.setAcceptMode(purpose == Purpose::Open ? QFileDialog::AcceptOpen
                                                  : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog under every desktop: a platform theme's stands in with texts and a title
    // of its own (GTK's, which GNOME gets with Qt's GTK theme, shows none).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new SteadyHeaderIcon(&dialog));
    if (file.FileName().empty())
        dialog.setDirectory(StartingFolder());
    else
        dialog.selectFile(ToQString(file.FileName()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    file.SetFileName(FromQString(chosen.front()));
    LastConfirmedFolder() = QFileInfo(chosen.front()).absolutePath();
    return true;
}

}  // namespace

bool TOpenDialog::Execute() {
    return RunFileDialog(owner_, Purpose::Open, *this);
}

bool TSaveDialog::Execute() {
    return RunFileDialog(owner_, Purpose::Save, *this);
}

}  // namespace framework
