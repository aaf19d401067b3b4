#include "Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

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

// Runs a modal file dialog with the name `file` last confirmed in its name box, in that name's
// folder; on confirmation `file` takes the full path chosen. Either dialog takes any name typed,
// existing or not, in a folder that exists or not (the command that uses it reports what
// fails). No filter, no default suffix, no title or button text of our own, no question
// before replacing a file.
bool RunFileDialog(TForm& owner, Purpose purpose, TFileDialog& file) {
    QFileDialog dialog(owner.Widget());
    dialog.setAcceptMode(purpose == Purpose::Open ? QFileDialog::AcceptOpen
                                                  : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog under every desktop: a platform theme's stands in with texts and a title
    // of its own (GTK's, which GNOME gets with Qt's GTK theme, shows none).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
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
