#include "Document.h"

#include "TagLibrary.h"

namespace document {

bool LastActionWasSave = false;

void WriteDocument(const framework::TPaneText& editor, const std::string& fileName) {
    editor.SaveToFile(fileName);
}

void Save(framework::TSaveDialog& saveDialog, const framework::TPaneText& editor) {
    if (saveDialog.Execute())
        WriteDocument(editor, saveDialog.FileName());
    LastActionWasSave = true;
}

void Open(framework::TOpenDialog& openDialog, framework::TPaneText& editor) {
    if (openDialog.Execute())
        editor.LoadFromFile(openDialog.FileName());
    LastActionWasSave = false;
}

void InsertTemplate(const framework::TStrings& templates, int selectedTag,
                    framework::TPaneText& editor) {
    editor.Add(taglib::TemplateAt(templates, selectedTag));
}

std::string PreviewFileName(const framework::TSaveDialog& saveDialog,
                            const framework::TOpenDialog& openDialog) {
    return LastActionWasSave ? saveDialog.FileName() : openDialog.FileName();
}

}  // namespace document
