#include "OldBytesCopy.h"

#include <unistd.h>

#include "CleanUp.h"
#include "Files.h"
#include "SaveCopies.h"

namespace framework::save {

OldBytesCopy::~OldBytesCopy() {
    if (path_.empty() || kept_)
        return;
    const Step step("copy removed");
    // The record first: a copy without one is of a completed save, should this stop here.
    RemoveFile(RecordOf(path_), left_);
    RemoveFile(path_, left_);
    SyncCopiesFolders(left_);
}

Result OldBytesCopy::Make(const std::string& target) {
    target_ = target;
    Result made;
    {
        const Step step("copies folder");
        made = MakeCopiesFolder(folder_);
    }
    // Named after the file, cut to leave room for the record's dot and the suffix in 255 bytes.
    named_ = folder_ + "/" + NameOf(target).substr(0, 200);
    if (!made.ok())
        return made;
    return file_.Make(folder_, 0600);
}

Result OldBytesCopy::Fill(int from, off_t size) {
    size_ = size;
    if (const Result result = CopyBytes(from, file_.fd(), size); !result.ok())
        return result;
    return SyncBytes(file_.fd());
}

// The record first, so that a copy never is without one while its save runs.
Result OldBytesCopy::Name() {
    const std::string file = AbsolutePath(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string copy = RandomName(named_ + ".");
        const std::string record = RecordOf(copy);
        const Result recorded = Retrying([&] { return ::symlink(file.c_str(), record.c_str()); });
        if (recorded.error() == EEXIST)
            continue;
        if (!recorded.ok())
            return recorded;
        // On the disk before the copy is: a copy without its record counts as no longer needed.
        Result linked = SyncFolder(RecordsFolder());
        if (linked.ok())
            linked = file_.Link(copy);
        if (linked.ok()) {
            path_ = copy;
            return {};
        }
        RemoveFile(record, left_);
        if (linked.error() != EEXIST)
            return linked;
    }
    return Result(EEXIST);
}

Result OldBytesCopy::SyncName() const {
    return SyncFolder(folder_);
}

Result OldBytesCopy::RestoreInto(int to) const {
    if (const Result result = CopyBytes(file_.fd(), to, size_); !result.ok())
        return result;
    if (const Result result = Retrying([&] { return ::ftruncate(to, size_); }); !result.ok())
        return result;
    return SyncBytes(to);
}

}  // namespace framework::save
