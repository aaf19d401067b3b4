// The document: the editor's text, saved to and opened from files through the dialogs, and
// the templates appended to it.
#pragma once

#include <string>

#include "FileDialog.h"
#include "Strings.h"

namespace document {

// Whether the last file command to run to its end was a save (a cancelled one included):
// it chooses whose file name, the save dialog's or the open dialog's, the preview shows.
extern bool LastActionWasSave;

// Save: runs the save dialog; when confirmed, writes the editor's text to the chosen file.
// Whether confirmed or cancelled, LastActionWasSave becomes true once it has run to its end; a
// failed write raises and leaves the flag, and the file on disk, as they were.
void Save(framework::TFileDialog& saveDialog, const framework::TPaneText& editor);
// Open: runs the open dialog; when confirmed, the file's text replaces the editor's.
// LastActionWasSave becomes false once it has run to its end; a failed load leaves it. A file
// whose last save in place was cut short is not loaded: the error names the copy of its old
// bytes, which stays until the file is saved again.
void Open(framework::TFileDialog& openDialog, framework::TPaneText& editor);
// Insert template: appends the selected tag's template as the editor's new last line.
void InsertTemplate(const framework::TStrings& templates, int selectedTag,
                    framework::TPaneText& editor);
// The file the preview shows.
std::string PreviewFileName(const framework::TFileDialog& saveDialog,
                            const framework::TFileDialog& openDialog);

}  // namespace document
