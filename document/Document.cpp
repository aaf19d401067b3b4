#include "Document.h"

#include "FileSave.h"
#include "TagLibrary.h"

namespace document {

// Starts false, so before any command the preview takes the open dialog's name.
bool LastActionWasSave = false;

void Save(framework::TFileDialog& saveDialog, const framework::TPaneText& editor) {
    if (saveDialog.Execute())
        editor.SaveToFile(saveDialog.FileName());
    LastActionWasSave = true;
}

void Open(framework::TFileDialog& openDialog, framework::TPaneText& editor) {
    if (openDialog.Execute()) {
        // A file that a cut save may have left mixed is not taken for whole: the user is told
        // where its old bytes are, and the editor keeps its text, as for any file that can't
        // be opened.
        framework::RaiseIfLastSaveCut(openDialog.FileName());
        editor.LoadFromFile(openDialog.FileName());
    }
    LastActionWasSave = false;
}

void InsertTemplate(const framework::TStrings& templates, int selectedTag,
                    framework::TPaneText& editor) {
    editor.Add(taglib::TemplateAt(templates, selectedTag));
}

std::string PreviewFileName(const framework::TFileDialog& saveDialog,
                            const framework::TFileDialog& openDialog) {
    return LastActionWasSave ? saveDialog.FileName() : openDialog.FileName();
}

}  // namespace document
