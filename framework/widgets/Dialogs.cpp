#include "Dialogs.h"

#include <QDir>
#include <QFileDialog>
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

// Runs a modal file dialog with `fileName` in its name box, in that name's folder; on
// confirmation `fileName` becomes the full path chosen. Either dialog takes any name typed,
// existing or not, in a folder that exists or not (the command that uses it reports what
// fails). No filter, no default suffix, no title or button text of our own, no question
// before replacing a file.
bool RunFileDialog(TForm& owner, Purpose purpose, std::string& fileName) {
    QFileDialog dialog(owner.Widget());
    dialog.setAcceptMode(purpose == Purpose::Open ? QFileDialog::AcceptOpen
                                                  : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (fileName.empty())
        dialog.setDirectory(DocumentsFolder());
    else
        dialog.selectFile(ToQString(fileName));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName = FromQString(chosen.front());
    return true;
}

}  // namespace

bool TOpenDialog::Execute() {
    std::string fileName = FileName();
    if (!RunFileDialog(owner_, Purpose::Open, fileName))
        return false;
    SetFileName(std::move(fileName));
    return true;
}

bool TSaveDialog::Execute() {
    std::string fileName = FileName();
    if (!RunFileDialog(owner_, Purpose::Save, fileName))
        return false;
    SetFileName(std::move(fileName));
    return true;
}

}  // namespace framework
