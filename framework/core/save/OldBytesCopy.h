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

    // Copies `size` bytes of `from`, the file at `target`: kSaved when the copy is complete and
    // on the disk; the copy's path (without its suffix) when it can't be made.
    Outcome Make(const std::string& target, int from, off_t size);
    // Writes the old bytes back over `to`, cut to their length and synced.
    Failure RestoreInto(int to) const;
    // Leaves the copy where it is, for the user to recover the old bytes from.
    void Keep() { kept_ = true; }
    const std::string& path() const { return path_; }

private:
    Failure Name(const std::string& prefix, const std::string& target);

    Leftovers& left_;
    std::string folder_;
    NewFile file_;
    std::string path_;  // set once the copy has its name
    off_t size_ = 0;
    bool kept_ = false;
};

}  // namespace framework::save
