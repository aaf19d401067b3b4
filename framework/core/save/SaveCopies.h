// The folder where a save in place keeps the old bytes of a file until the new ones are on the
// disk, and the sweep that keeps it clean. Each copy is named after its file, with a random
// suffix; a symbolic link of the same name in the records' folder beside it, its record, names
// the file (its absolute path) for as long as the save has not completed.
//
// A copy stays only while its save runs or after the save failed: a copy without a record is
// of a completed save, and goes; one whose file holds the copy's bytes again, or is gone, is
// of a failed save, and goes 30 days after it was made; any other holds what may be the only
// complete old bytes of a damaged file, and stays until that file is saved again.
#pragma once

#include <string>

#include "SaveCalls.h"
#include "SaveReport.h"

namespace framework {

// $XDG_CACHE_HOME/tagpad, else ~/.cache/tagpad.
std::string SaveCopiesFolder();

namespace save {

// The copy of the file at `path` whose save in place never ended (killed, a power cut, or a
// failure that left it damaged): a copy whose record names this same file (any of its names)
// while the file doesn't hold the copy's bytes; with several, the oldest, which holds the
// bytes from before the first cut. Empty when there is none, or when the folders can't be read.
std::string CopyOfCutSave(const std::string& path);

// A folder of the program's in the user's cache, made with each missing folder on its way
// (mode 0700, the parent of each made synced).
Result MakeCacheFolder(const std::string& folder);
// The copies' folder, and the records' folder beside it, made with each missing folder on
// their way (mode 0700, the parent of each made synced).
Result MakeCopiesFolder(std::string& folder);
// The record of `copy`, and the folder that holds the records.
std::string RecordOf(const std::string& copy);
std::string RecordsFolder();
// Syncs both folders after a removal, so that it survives a power cut; a folder that can't be
// synced is named in `left`.
void SyncCopiesFolders(Leftovers& left);
// Removes the copies that are no longer needed, as above.
void SweepCopies(Leftovers& left);
// Removes every copy of the file at `path`, which has just been saved, by any of its names.
void RemoveCopiesOf(const std::string& path, Leftovers& left);

}  // namespace save
}  // namespace framework
