// The old bytes of a file written in place, copied and synced to the copies' folder (see
// SaveCopies.h) before any of them changes, and removed when this goes out of scope unless
// kept. Used by the save's own files only.
#pragma once

#include <sys/types.h>

#include <string>

#include "NewFile.h"
#include "SaveReport.h"

namespace framework::save {

class OldBytesCopy {
public:
    // A copy that can't be removed is named in `left`.
    explicit OldBytesCopy(Leftovers& left) : left_(left), file_(left, true) {}
    OldBytesCopy(const OldBytesCopy&) = delete;
    OldBytesCopy& operator=(const OldBytesCopy&) = delete;
    ~OldBytesCopy();

    // The steps of a copy, in this order, as those of a new file: made without a name (the
    // copies' folder made if missing) for the file at `target`; filled with `size` bytes of
    // `from`, synced; named after its file, its record first; its name synced.
    Result Make(const std::string& target);
    Result Fill(int from, off_t size);
    Result Name();
    Result SyncName() const;
    // Writes the old bytes back over `to`, cut to their length and synced.
    Result RestoreInto(int to) const;
    // Leaves the copy where it is, for the user to recover the old bytes from.
    void Keep() { kept_ = true; }
    // The copy's path once named; before, its path without the random suffix.
    const std::string& path() const { return path_.empty() ? named_ : path_; }

private:
    Leftovers& left_;
    std::string folder_;
    std::string target_;
    std::string named_;  // the copy's path without its suffix
    NewFile file_;
    std::string path_;  // set once the copy has its name
    off_t size_ = 0;
    bool kept_ = false;
};

}  // namespace framework::save
