// What a save tells the user: how it ended, and every file it made that it could not remove.
// Used by the save's own files only.
#pragma once

#include <string>
#include <vector>

#include "SaveCalls.h"

namespace framework::save {

// How a save ended.
struct Outcome {
    enum Kind {
        kSaved,       // the new bytes are in the file, on the disk
        kUnsynced,    // the new bytes are in the file, but its folder could not be synced
        kNotCreated,  // the file, or the copy of its old bytes, could not be made: file untouched
        kNotWritten,  // a write or sync stopped short: the file holds its old bytes
        kDamaged,     // the write stopped short and the old bytes could not be put back
    };
    Kind kind = kSaved;
    Failure cause;
    std::string path;  // the file that could not be made; for kDamaged, the copy

    static Outcome Saved() { return {}; }
    static Outcome Unsynced(Failure cause) { return {kUnsynced, cause, {}}; }
    static Outcome NotCreated(std::string path, Failure cause) {
        return {kNotCreated, cause, std::move(path)};
    }
    static Outcome NotWritten(Failure cause) { return {kNotWritten, cause, {}}; }
    static Outcome Damaged(std::string copy, Failure cause) {
        return {kDamaged, cause, std::move(copy)};
    }
};

// The files a save made and could not remove, each after a second try.
class Leftovers {
public:
    // Removes the file at `path`, trying twice; false, and the file named, when it stays (until
    // a later removal takes it). `removed`, when given, tells whether there was one to remove.
    bool Remove(const std::string& path, bool* removed = nullptr);
    // Syncs `folder` after a removal, trying twice; false, and the folder named, when it can't.
    // A folder that isn't there has nothing to sync.
    bool Sync(const std::string& folder);
    // Notes a folder whose copies can't be listed, so that none of them could be removed.
    void NoteUnread(const std::string& folder, Failure cause);
    bool empty() const { return left_.empty(); }
    // ". Cannot remove file "%s". %s" for each, in the order met (for a folder that can't be
    // synced, ". Cannot sync folder "%s". %s"; for one that can't be read, ". Cannot read
    // folder "%s". %s").
    std::string Text() const;

private:
    struct Left {
        const char* what;
        std::string path;
        Failure cause;
    };
    std::vector<Left> left_;
};

// Raises the error the user sees for `outcome` of a save to `path`, with every leftover named;
// returns when there is nothing to tell.
void Report(const std::string& path, const Outcome& outcome, const Leftovers& left);

}  // namespace framework::save
