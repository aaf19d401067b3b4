// The save rule: which of the ways in FileSave.h a save takes, and each way's steps.
#include "FileSave.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <climits>
#include <csignal>
#include <optional>
#include <vector>

#include "CleanUp.h"
#include "Errors.h"
#include "FileIdentity.h"
#include "Files.h"
#include "NewFile.h"
#include "OldBytesCopy.h"
#include "SaveCalls.h"
#include "SaveCopies.h"
#include "SaveReport.h"

namespace framework {
namespace {

using save::Leftovers;
using save::NewFile;
using save::Outcome;
using save::Result;
using save::Retrying;

// The file that a save to `path` really writes: the end of its chain of symbolic links.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return path;
        std::string next(target.data(), static_cast<size_t>(length));
        path = next.starts_with('/') ? next : FolderOf(path) + "/" + next;
    }
    return path;  // a loop of links: the open reports it
}

// A file mounted over its name, which no rename can replace.
bool IsMountPoint(int fd, const std::string& target, const struct stat& old) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &st) == 0 &&
        (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        return st.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    }
    struct stat folder {};
    return ::stat(FolderOf(target).c_str(), &folder) != 0 || folder.st_dev != old.st_dev;
}

// The new file's bytes written and synced.
Result WriteAll(int fd, std::string_view bytes) {
    if (const Result result = save::WriteAllAt(fd, bytes, 0); !result.ok())
        return result;
    return save::SyncBytes(fd);
}

// The end of a save whose new file has its name: on the disk once its folder is synced.
Outcome Named(const std::string& target) {
    if (const Result result = save::SyncFolder(FolderOf(target)); !result.ok())
        return Outcome::Unsynced(result);
    return Outcome::Saved();
}

// Replaces the file by renaming a new one over it, when that keeps everything it is; nothing,
// having changed nothing, when it wouldn't.
std::optional<Outcome> SaveByRename(const std::string& path, const std::string& target, int fd,
                                    const struct stat& old, std::string_view bytes,
                                    Leftovers& left) {
    if (old.st_nlink != 1 || IsMountPoint(fd, target, old))
        return std::nullopt;
    save::Step step("new file");
    NewFile made(left);
    if (!made.Make(FolderOf(target), 0600).ok())
        return std::nullopt;
    step.Next("identity");
    if (!save::TakeIdentity(fd, old, made.fd()).ok())
        return std::nullopt;
    step.Next("write");
    if (const Result result = WriteAll(made.fd(), bytes); !result.ok())
        return Outcome::NotWritten(result);
    step.Next("name");
    if (const Result result = made.Replace(target); !result.ok())
        return Outcome::NotCreated(path, result);
    step.Next("folder synced");
    return Named(target);
}

// Room for `size` bytes: a full disk or the file-size limit fails here, before any old byte
// changes.
Result Reserve(int fd, off_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        return Result(EFBIG);
    }
    // The file keeps its size, so that a kill leaves its old bytes as they were. A file system
    // that can't reserve leaves it to the write.
    const Result result = Retrying([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); });
    return result.error() == EOPNOTSUPP || result.error() == ENOSYS ? Result() : result;
}

Result WriteInPlace(int fd, std::string_view bytes) {
    const auto size = static_cast<off_t>(bytes.size());
    if (const Result result = save::WriteAllAt(fd, bytes, 0); !result.ok())
        return result;
    if (const Result result = Retrying([&] { return ::ftruncate(fd, size); }); !result.ok())
        return result;
    return save::SyncBytes(fd);
}

// The old bytes of the file at `target`, `size` of them in `from`, copied and on the disk before
// any of them changes: kSaved, or what stopped it, the copy's path (without its suffix) named
// when it can't be made.
Outcome CopyOldBytes(save::OldBytesCopy& copy, const std::string& target, int from, off_t size) {
    if (const Result result = copy.Make(target); !result.ok())
        return Outcome::NotCreated(copy.path(), result);
    if (const Result result = copy.Fill(from, size); !result.ok())
        return Outcome::NotWritten(result);
    if (const Result result = copy.Name(); !result.ok())
        return Outcome::NotCreated(copy.path(), result);
    if (const Result result = copy.SyncName(); !result.ok())
        return Outcome::NotWritten(result);
    return Outcome::Saved();
}

Outcome SaveInPlace(const std::string& path, const std::string& target, int fd,
                    const struct stat& old, std::string_view bytes, Leftovers& left) {
    // The same file opened again for reading, not whatever now has its name.
    save::Step step("copy");
    int opened = -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!save::Open(self, O_RDONLY | O_NOCTTY | O_CLOEXEC, opened).ok()) {
        // Without /proc, by its name; and no write in place without a copy of the old bytes.
        if (const Result result =
                save::Open(target, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, opened);
            !result.ok()) {
            return Outcome::NotCreated(path, result);
        }
    }
    const Descriptor reader(opened);

    step.Next("sweep");
    save::SweepCopies(left);
    step.Next("copy");
    save::OldBytesCopy copy(left);
    if (const Outcome made = CopyOldBytes(copy, target, reader.get(), old.st_size);
        made.kind != Outcome::kSaved) {
        return made;
    }
    const auto size = static_cast<off_t>(bytes.size());
    step.Next("reserve");
    if (size > old.st_size) {
        if (const Result result = Reserve(fd, size); !result.ok())
            return Outcome::NotWritten(result);
    }
    step.Next("write");
    if (const Result result = WriteInPlace(fd, bytes); !result.ok()) {
        step.Next("put back");
        if (copy.RestoreInto(fd).ok())
            return Outcome::NotWritten(result);
        copy.Keep();
        return Outcome::Damaged(copy.path(), result);
    }
    return Outcome::Saved();
}

// Whether a failed naming says that the file system has no hard links.
bool NoHardLinks(Result result) {
    return result.error() == EPERM || result.error() == EOPNOTSUPP || result.error() == ENOSYS;
}

// Where a file system has neither unnamed files nor a way to name a complete file without
// replacing (no renames that keep what is there, no hard links): the file made under its own
// name, exclusively, so that nothing made meanwhile is replaced; written and synced, and removed
// again when that fails.
Outcome SaveUnderItsOwnName(const std::string& path, const std::string& target,
                            std::string_view bytes, Leftovers& left) {
    int opened = -1;
    if (const Result result =
            save::Open(target, O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, opened, 0666);
        !result.ok()) {
        return Outcome::NotCreated(path, result);
    }
    const Descriptor fd(opened);
    if (const Result result = WriteAll(fd.get(), bytes); !result.ok()) {
        save::RemoveFile(target, left);
        return Outcome::NotWritten(result);
    }
    const save::Step step("folder synced");
    return Named(target);
}

Outcome SaveNewFile(const std::string& path, const std::string& target, std::string_view bytes,
                    Leftovers& left) {
    save::Step step("new file");
    {
        NewFile made(left);
        if (const Result result = made.Make(FolderOf(target), 0666); !result.ok())
            return Outcome::NotCreated(path, result);
        step.Next("write");
        if (const Result result = WriteAll(made.fd(), bytes); !result.ok())
            return Outcome::NotWritten(result);
        step.Next("name");
        Result result = made.Link(target);
        if (result.error() == EEXIST)  // made meanwhile: replaced, as the save replaces unasked
            result = made.Replace(target);
        if (result.ok()) {
            step.Next("folder synced");
            return Named(target);
        }
        if (!made.hidden() || !NoHardLinks(result))
            return Outcome::NotCreated(path, result);
    }  // the hidden file removed
    step.Next("own name");
    return SaveUnderItsOwnName(path, target, bytes, left);
}

// Holds back the signal of a write to a pipe whose reader has left, which would end the
// program: the write fails with EPIPE instead, and a signal it raised is taken back.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld() {
        if (!wasPending_) {
            const timespec now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
};

// A device or a pipe, opened without waiting, now written as it takes bytes.
Outcome WriteToDevice(int fd, std::string_view bytes) {
    const save::Step step("device");
    const PipeSignalHeld held;
    if (const Result result = Retrying([fd] { return MakeBlocking(fd) ? 0 : -1; }); !result.ok())
        return Outcome::NotWritten(result);
    while (!bytes.empty()) {
        ssize_t written = 0;
        if (const Result result =
                Retrying([&] { return written = ::write(fd, bytes.data(), bytes.size()); });
            !result.ok())
            return Outcome::NotWritten(result);
        if (written == 0)
            return Outcome::NotWritten(Result(ENOSPC));
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return Outcome::Saved();
}

Outcome Save(const std::string& path, const std::string& target, std::string_view bytes,
             Leftovers& left) {
    // Without waiting: a pipe nobody reads fails at once instead of blocking until somebody does.
    int opened = -1;
    const Result result = save::Open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, opened);
    const Descriptor fd(opened);
    if (result.error() == ENOENT)
        return SaveNewFile(path, target, bytes, left);
    if (!result.ok())
        return Outcome::NotCreated(path, result);
    struct stat old {};
    if (const Result unknown = Retrying([&] { return ::fstat(fd.get(), &old); }); !unknown.ok())
        return Outcome::NotCreated(path, unknown);
    if (!S_ISREG(old.st_mode))
        return WriteToDevice(fd.get(), bytes);
    if (auto renamed = SaveByRename(path, target, fd.get(), old, bytes, left))
        return *renamed;
    return SaveInPlace(path, target, fd.get(), old, bytes, left);
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    save::Step step("look");
    const std::string target = FollowLinks(path);
    Leftovers left;
    const Outcome outcome = Save(path, target, bytes, left);
    // A copy kept from an earlier save that damaged the file is no longer needed.
    step.Next("copies of the file");
    if (outcome.kind == Outcome::kSaved || outcome.kind == Outcome::kUnsynced)
        save::RemoveCopiesOf(target, left);
    save::Report(path, outcome, left);
}

void RaiseIfLastSaveCut(const std::string& path) {
    const std::string copy = save::CopyOfCutSave(path);
    if (!copy.empty()) {
        throw EFOpenError("Cannot open file \"" + AbsolutePath(path) +
                          "\". Its last save was cut short and may have left it damaged; its "
                          "old bytes are in \"" +
                          copy + "\"");
    }
}

}  // namespace framework
