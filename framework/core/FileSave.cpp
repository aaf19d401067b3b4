// The save rule: which of the ways in FileSave.h a save takes, and each way's steps.
#include "FileSave.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include "Files.h"
#include "SaveFiles.h"

namespace framework {
namespace {

using save::FolderOf;
using save::NewFile;
using save::RaiseWriteError;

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

// The names of a file's extended attributes, each ended by a zero byte; false when they can't be
// listed. A file system without them has none.
bool AttributeNames(int fd, std::vector<char>& names) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP;
        }
        names.resize(static_cast<size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)  // ERANGE: the list grew meanwhile
            return false;
    }
}

bool HasName(const std::vector<char>& names, const char* name) {
    for (const char* n = names.data(); n < names.data() + names.size(); n += strlen(n) + 1) {
        if (std::strcmp(n, name) == 0)
            return true;
    }
    return false;
}

// Gives `to` exactly the extended attributes of `from` (the ACLs among them).
bool CopyAttributes(int from, int to) {
    std::vector<char> names;
    std::vector<char> own;
    if (!AttributeNames(from, names) || !AttributeNames(to, own))
        return false;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + names.size();
         name += strlen(name) + 1) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0)
            return false;
    }
    // The folder's default ACL may have given the new file one the old file hasn't.
    for (const char* name = own.data(); name < own.data() + own.size(); name += strlen(name) + 1) {
        if (!HasName(names, name) && ::fremovexattr(to, name) != 0)
            return false;
    }
    return true;
}

// Gives the new file `to` all of the old file's identity that a rename would otherwise lose;
// false when some of it can't be given.
bool TakeIdentity(int from, const struct stat& old, int to) {
    struct stat made {};
    if (::fstat(to, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(to, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    // After the owner, which clears the set-id bits; before the ACL, which sets the group bits.
    if (::fchmod(to, old.st_mode & 07777) != 0 || !CopyAttributes(from, to))
        return false;
    // The system drops a set-group-id bit the user may not set without a word.
    return ::fstat(to, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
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

// Replaces the file by renaming a new one over it, when that keeps everything it is; false,
// having changed nothing, when it wouldn't.
bool SaveByRename(const std::string& path, const std::string& target, int fd,
                  const struct stat& old, std::string_view bytes) {
    if (old.st_nlink != 1 || IsMountPoint(fd, target, old))
        return false;
    NewFile made(FolderOf(target), 0600);
    if (made.error() || !TakeIdentity(fd, old, made.fd()))
        return false;
    if (!save::WriteAllAt(made.fd(), bytes, 0) || ::fdatasync(made.fd()) != 0)
        RaiseWriteError();
    if (const int error = made.Replace(target))
        RaiseCreateError(path, error);
    if (!save::SyncFolder(FolderOf(target)))
        RaiseWriteError();
    return true;
}

// Room for `size` bytes, or the write error: a full disk or the file-size limit fails here,
// before any old byte changes.
void Reserve(int fd, off_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        RaiseWriteError();
    }
    // The file keeps its size, so that a kill leaves its old bytes as they were. A file system
    // that can't reserve leaves it to the write.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        RaiseWriteError();
    }
}

void SaveInPlace(const std::string& path, const std::string& target, int fd, const struct stat& old,
                 std::string_view bytes) {
    // The same file opened again for reading, not whatever now has its name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    Descriptor reader(::open(self.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (reader.get() < 0)
        reader.reset(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // No write in place without a copy of the old bytes.
    if (reader.get() < 0)
        RaiseCreateError(path, errno);

    save::OldBytesCopy copy(target, reader.get(), old.st_size);
    const auto size = static_cast<off_t>(bytes.size());
    if (size > old.st_size)
        Reserve(fd, size);
    if (!save::WriteAllAt(fd, bytes, 0) || ::ftruncate(fd, size) != 0 || ::fdatasync(fd) != 0) {
        if (!copy.RestoreInto(fd))
            copy.Keep();
        RaiseWriteError();
    }
}

void SaveNewFile(const std::string& path, const std::string& target, std::string_view bytes) {
    NewFile made(FolderOf(target), 0666);
    if (made.error())
        RaiseCreateError(path, made.error());
    if (!save::WriteAllAt(made.fd(), bytes, 0) || ::fdatasync(made.fd()) != 0)
        RaiseWriteError();
    int error = made.Link(target);
    if (error == EEXIST)  // made meanwhile: replaced, as the save replaces without asking
        error = made.Replace(target);
    if (error)
        RaiseCreateError(path, error);
    if (!save::SyncFolder(FolderOf(target)))
        RaiseWriteError();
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
void WriteToDevice(int fd, std::string_view bytes) {
    const PipeSignalHeld held;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        RaiseWriteError();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            RaiseWriteError();
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    const std::string target = FollowLinks(path);
    // Without waiting: a pipe nobody reads fails at once instead of blocking until somebody does.
    const Descriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT)
        return SaveNewFile(path, target, bytes);
    if (fd.get() < 0)
        RaiseCreateError(path, errno);
    struct stat old {};
    if (::fstat(fd.get(), &old) != 0)
        RaiseCreateError(path, errno);
    if (!S_ISREG(old.st_mode))
        return WriteToDevice(fd.get(), bytes);
    if (!SaveByRename(path, target, fd.get(), old, bytes))
        SaveInPlace(path, target, fd.get(), old, bytes);
}

}  // namespace framework
