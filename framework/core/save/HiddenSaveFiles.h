// The hidden files a save makes beside the file it writes where the file system has no unnamed
// files (see NewFile.h), and the records that let a later save remove those that a killed save
// left. Each record is a symbolic link in $XDG_CACHE_HOME/tagpad-saves (beside the copies'
// folder) that names one hidden file by its absolute path; its name starts with the number of
// the process that made it. It is made right after the hidden file was created exclusively,
// so the file it names is one the program made, and it goes when that file gets its own name or
// is removed. A record left behind is of a save that never ended. Used by the save's own files
// only.
#pragma once

#include <string>

#include "SaveReport.h"

namespace framework::save {

// The hidden name's start, beside the file it will replace.
inline constexpr const char* kHiddenPrefix = ".tagpad-save-";

// $XDG_CACHE_HOME/tagpad-saves, else ~/.cache/tagpad-saves.
std::string HiddenFilesRecords();
// Records the hidden file at `hidden`, just made: the record's path, or empty when none could
// be made (the file is then only cleaned up by the save that made it).
std::string RecordHiddenFile(const std::string& hidden);
// Removes the hidden files in `folder` that earlier saves made and never ended: those whose
// record names them, when the process that made the record is gone. Files of that name which
// the program made no record of stay; so does the hidden file of another running save.
void SweepHiddenFiles(const std::string& folder, Leftovers& left);

}  // namespace framework::save
