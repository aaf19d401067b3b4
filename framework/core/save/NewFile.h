// The file a save writes before it has a name: made without one, so that nothing is left when
// the save stops; where the file system has no unnamed files, under a hidden random name that
// is removed unless the file is given its own. Used by the save's own files only.
#pragma once

#include <sys/types.h>

#include <string>

#include "Descriptor.h"
#include "SaveCalls.h"
#include "SaveReport.h"

namespace framework::save {

class NewFile {
public:
    // A hidden name that can't be removed is named in `left`. A hidden name is recorded (see
    // HiddenSaveFiles.h) unless `inCopiesFolder`, whose own sweep takes what a kill leaves.
    explicit NewFile(Leftovers& left, bool inCopiesFolder = false)
        : left_(left), inCopiesFolder_(inCopiesFolder) {}
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Makes the file in `folder` with `mode` as creating a file gives it: the umask and the
    // folder's default ACL apply, on either kind of file system.
    Result Make(const std::string& folder, mode_t mode);
    int fd() const { return fd_.get(); }

    // Names the complete file `path`, which must not exist yet.
    Result Link(const std::string& path);
    // Whether the file was made under a hidden name, on a file system without unnamed files.
    bool hidden() const { return !hiddenName_.empty(); }
    // Puts the complete file in place of `path` in one step.
    Result Replace(const std::string& path);
    // Names the complete file `prefix` followed by a free random suffix, put in `named`.
    Result LinkUnderFreeName(const std::string& prefix, std::string& named);

private:
    Result LinkUnnamed(const std::string& path);
    Result MakeHidden(mode_t mode);
    // The hidden name is gone: given up or removed.
    void Unrecord();

    Leftovers& left_;
    bool inCopiesFolder_;
    std::string folder_;
    std::string hiddenName_;  // the name the file has until it gets its own, if any
    std::string record_;      // the record of the hidden name (HiddenSaveFiles.h), if any
    Descriptor fd_;
};

}  // namespace framework::save
