// The files a save makes: the new file before it has a name, and the copy of the old bytes that
// a save in place keeps until the new ones are on the disk. Used by FileSave.cpp only.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "Descriptor.h"

namespace framework::save {

[[noreturn]] void RaiseWriteError();

std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Writes every byte at `offset` on; false with errno set when a write fails.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset);
// Copies `size` bytes from the start of `from` to the start of `to`.
bool CopyBytes(int from, int to, off_t size);
// Syncs a folder's entries; false with errno set when the folder can't be synced.
bool SyncFolder(const std::string& folder);

// A file made in `folder` without a name, so that nothing is left when the save stops; where
// the file system can't, under a hidden random name, removed unless the file is given its name.
class NewFile {
public:
    // `mode` as for creating a file: the umask and the folder's default ACL apply.
    NewFile(std::string folder, mode_t mode);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    int fd() const { return fd_.get(); }
    // The errno of the failed creation, 0 when made.
    int error() const { return error_; }

    // Names the complete file `path`, which must not exist yet; an errno on failure.
    int Link(const std::string& path);
    // Puts the complete file in place of `path` in one step; an errno on failure.
    int Replace(const std::string& path);
    // Names the complete file `prefix` followed by a free random suffix; an errno on failure.
    int LinkUnderFreeName(const std::string& prefix, std::string& named);

private:
    int LinkUnnamed(const std::string& path);

    std::string folder_;
    std::string hiddenName_;  // set only where the file system has no unnamed files
    Descriptor fd_;
    int error_ = 0;
};

// The old bytes of a file written in place, copied and synced to the cache folder, and removed
// when this goes out of scope unless kept.
class OldBytesCopy {
public:
    // Copies `size` bytes of `from`, the file at `target`. Raises the create error with the
    // copy's path when the copy can't be made, the write error when it can't be written.
    OldBytesCopy(const std::string& target, int from, off_t size);
    OldBytesCopy(const OldBytesCopy&) = delete;
    OldBytesCopy& operator=(const OldBytesCopy&) = delete;
    ~OldBytesCopy();

    // Writes the old bytes back over `to`, cut to their length and synced.
    bool RestoreInto(int to) const;
    // Leaves the copy where it is, for the user to recover the old bytes from.
    void Keep() { kept_ = true; }

private:
    std::string folder_;
    NewFile file_;
    std::string path_;
    off_t size_;
    bool kept_ = false;
};

}  // namespace framework::save
