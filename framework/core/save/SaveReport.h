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
    Result cause;
    std::string path;  // the file that could not be made; for kDamaged, the copy

    static Outcome Saved() { return {}; }
    static Outcome Unsynced(Result cause) { return {kUnsynced, cause, {}}; }
    static Outcome NotCreated(std::string path, Result cause) {
        return {kNotCreated, cause, std::move(path)};
    }
    static Outcome NotWritten(Result cause) { return {kNotWritten, cause, {}}; }
    static Outcome Damaged(std::string copy, Result cause) {
        return {kDamaged, cause, std::move(copy)};
    }
};

// The files a save made and could not remove, each after a second try (CleanUp.h).
class Leftovers {
public:
    // Notes a file that stays, a folder that can't be synced after a removal, and a folder
    // whose copies can't be listed, so that none of them could be removed.
    void NoteUnremoved(const std::string& path, Result cause);
    void NoteUnsynced(const std::string& folder, Result cause);
    void NoteUnread(const std::string& folder, Result cause);
    // The file at `path` is gone after all, taken by a later removal.
    void Forget(const std::string& path);
    bool empty() const { return left_.empty(); }
    // ". Cannot remove file "%s". %s" for each, in the order met (for a folder that can't be
    // synced, ". Cannot sync folder "%s". %s"; for one that can't be read, ". Cannot read
    // folder "%s". %s").
    std::string Text() const;

private:
    struct Left {
        const char* what;
        std::string path;
        Result cause;
    };
    std::vector<Left> left_;
};

// Raises the error the user sees for `outcome` of a save to `path`, with every leftover named;
// returns when there is nothing to tell.
void Report(const std::string& path, const Outcome& outcome, const Leftovers& left);

}  // namespace framework::save
