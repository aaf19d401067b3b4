#include "OldBytesCopy.h"

#include <unistd.h>

#include "Files.h"
#include "SaveCopies.h"

namespace framework::save {

OldBytesCopy::~OldBytesCopy() {
    if (path_.empty() || kept_)
        return;
    const Step step("copy removed");
    // The record first: a copy without one is of a completed save, should this stop here.
    left_.Remove(RecordOf(path_));
    left_.Remove(path_);
    SyncCopiesFolders(left_);
}

Outcome OldBytesCopy::Make(const std::string& target, int from, off_t size) {
    size_ = size;
    // Named after the file, cut to leave room for the record's dot and the suffix in 255 bytes.
    Failure made;
    {
        const Step step("copies folder");
        made = MakeCopiesFolder(folder_);
    }
    const std::string named = folder_ + "/" + NameOf(target).substr(0, 200);
    if (made)
        return Outcome::NotCreated(named, made);
    if (const Failure failed = file_.Make(folder_, 0600))
        return Outcome::NotCreated(named, failed);
    if (const Failure failed = CopyBytes(from, file_.fd(), size))
        return Outcome::NotWritten(failed);
    if (const Failure failed = SyncBytes(file_.fd()))
        return Outcome::NotWritten(failed);
    if (const Failure failed = Name(named + ".", target))
        return Outcome::NotCreated(named, failed);
    if (const Failure failed = SyncFolder(folder_))
        return Outcome::NotWritten(failed);
    return Outcome::Saved();
}

// The record first, so that a copy never is without one while its save runs.
Failure OldBytesCopy::Name(const std::string& prefix, const std::string& target) {
    const std::string file = AbsolutePath(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string copy = RandomName(prefix);
        const std::string record = RecordOf(copy);
        const Failure recorded = Retrying([&] { return ::symlink(file.c_str(), record.c_str()); });
        if (recorded.error() == EEXIST)
            continue;
        if (recorded)
            return recorded;
        // On the disk before the copy is: a copy without its record counts as no longer needed.
        Failure linked = SyncFolder(RecordsFolder());
        if (!linked)
            linked = file_.Link(copy);
        if (!linked) {
            path_ = copy;
            return {};
        }
        left_.Remove(record);
        if (linked.error() != EEXIST)
            return linked;
    }
    return Failure(EEXIST);
}

Failure OldBytesCopy::RestoreInto(int to) const {
    if (const Failure failed = CopyBytes(file_.fd(), to, size_))
        return failed;
    if (const Failure failed = Retrying([&] { return ::ftruncate(to, size_); }))
        return failed;
    return SyncBytes(to);
}

}  // namespace framework::save
