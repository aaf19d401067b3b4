// The save's clean-up: removing the files it made and syncing the folders it removed them
// from, each tried twice, with what stays noted for the box (SaveReport.h). Used by the save's
// own files only.
#pragma once

#include <string>

#include "SaveReport.h"

namespace framework::save {

// Removes the file at `path`, trying twice; false, and the file noted in `left`, when it stays
// (until a later removal takes it). `removed`, when given, tells whether there was one to
// remove.
bool RemoveFile(const std::string& path, Leftovers& left, bool* removed = nullptr);
// Syncs `folder` after a removal, trying twice; false, and the folder noted in `left`, when it
// can't. A folder that isn't there has nothing to sync.
bool SyncAfterRemoval(const std::string& folder, Leftovers& left);

}  // namespace framework::save
