#include "Dialogs.h"

#include <QFileDialog>

#include "AnsiQt.h"
#include "Form.h"

namespace framework {
namespace {

enum class Purpose { Open, Save };

// Runs a modal file dialog with `fileName` in its name box; on confirmation `fileName` becomes
// the full path chosen. Both dialogs are save-mode dialogs, which take any name typed, existing
// or not, in a folder that exists or not; the open dialog gets the titles of an open dialog. No
// filter, no default suffix, no question before replacing a file.
bool RunFileDialog(TForm& owner, Purpose purpose, std::string& fileName) {
    QFileDialog dialog(owner.Widget());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (purpose == Purpose::Open) {
        dialog.setWindowTitle(QFileDialog::tr("Open"));
        dialog.setLabelText(QFileDialog::Accept, QFileDialog::tr("&Open"));
    }
    if (!fileName.empty())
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
