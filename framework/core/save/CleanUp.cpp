/*
 * Each function makes up to two attempts, counts a target already gone as success, and puts only
 * the second attempt's failure in the caller's Leftovers.
 */
#include "CleanUp.h"

#include <unistd.h>

#include "SaveCalls.h"

namespace framework::save {

bool RemoveFile(const std::string& path, Leftovers& left, bool* removed) {
    Result result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        result = Retrying([&] { return ::unlink(path.c_str()); });
        if (removed)
            *removed = result.ok();
        // A missing file counts as removed and clears any earlier note about it, though `removed`
        // is then false.
        if (result.ok() || result.error() == ENOENT) {
            left.Forget(path);
            return true;
        }
    }
    left.NoteUnremoved(path, result);
    return false;
}

bool SyncAfterRemoval(const std::string& folder, Leftovers& left) {
    Result result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        result = SyncFolder(folder);
        if (result.ok() || result.error() == ENOENT)
            return true;
    }
    left.NoteUnsynced(folder, result);
    return false;
}

}  // namespace framework::save
