// A FUSE file system for the save's tests: the files of a backing folder, without what many
// network and FUSE file systems lack: no unnamed files (it has no tmpfile operation), no renames
// that keep an existing name (any rename flag is refused) and no hard links. While a file
// ".hold-writes" is in the backing folder, writes to the save's hidden files wait, or, when it
// holds a file's name, the writes to that file after its first byte, so that a test can kill a
// save in the middle of a write; a write that waited then fails, not reaching the disk. While a
// file ".fail-writes" holds a file's name, the writes to that file after its first byte fail.
// Usage: tagpad_no_links_fs BACKING MOUNTPOINT [fuse options]. It ends with the process that
// started it.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int gBacking = -1;  // the backing folder, which every path is relative to

// The path within the backing folder.
std::string At(const char* path) {
    return path[1] ? std::string(path + 1) : std::string(".");
}

int Result(int result) {
    return result < 0 ? -errno : result;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi)
        return Result(::fstat(static_cast<int>(fi->fh), st));
    return Result(::fstatat(gBacking, At(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
    return Result(::faccessat(gBacking, At(path).c_str(), mask, 0));
}

int ReadLink(const char* path, char* buffer, size_t size) {
    const ssize_t length = ::readlinkat(gBacking, At(path).c_str(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    const int fd = ::openat(gBacking, At(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return -ENOMEM;
    }
    while (const dirent* entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    ::closedir(dir);
    return 0;
}

int MakeDir(const char* path, mode_t mode) {
    return Result(::mkdirat(gBacking, At(path).c_str(), mode));
}

int Unlink(const char* path) {
    return Result(::unlinkat(gBacking, At(path).c_str(), 0));
}

int RemoveDir(const char* path) {
    return Result(::unlinkat(gBacking, At(path).c_str(), AT_REMOVEDIR));
}

int Symlink(const char* target, const char* path) {
    return Result(::symlinkat(target, gBacking, At(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags)
        return -EINVAL;  // no RENAME_NOREPLACE nor RENAME_EXCHANGE
    return Result(::renameat(gBacking, At(from).c_str(), gBacking, At(to).c_str()));
}

int Link(const char*, const char*) {
    return -EPERM;  // no hard links
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    if (fi)
        return Result(::fchmod(static_cast<int>(fi->fh), mode));
    return Result(::fchmodat(gBacking, At(path).c_str(), mode, 0));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (fi)
        return Result(::fchown(static_cast<int>(fi->fh), uid, gid));
    return Result(::fchownat(gBacking, At(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi)
        return Result(::ftruncate(static_cast<int>(fi->fh), size));
    const int fd = ::openat(gBacking, At(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int result = Result(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
    if (fi)
        return Result(::futimens(static_cast<int>(fi->fh), times));
    return Result(::utimensat(gBacking, At(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::openat(gBacking, At(path).c_str(), fi->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = ::openat(gBacking, At(path).c_str(), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t at, fuse_file_info* fi) {
    return Result(static_cast<int>(::pread(static_cast<int>(fi->fh), buffer, size, at)));
}

// Whether a write at `at` to `path` is to wait, as the file `control` in the backing folder
// says (see the top).
bool Held(const char* path, off_t at, const char* control = ".hold-writes") {
    const int fd = ::openat(gBacking, control, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char name[256] = {};
    const ssize_t length = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (length <= 0)
        return std::strncmp(path, "/.tagpad-save-", 14) == 0;
    return at > 0 && std::strcmp(path + 1, name) == 0;
}

int Write(const char* path, const char* buffer, size_t size, off_t at, fuse_file_info* fi) {
    if (Held(path, at, ".fail-writes"))
        return -EIO;
    if (Held(path, at)) {
        // Held until the test has killed the writer; then the write never happens, as when
        // the machine stops.
        while (Held(path, at))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return -EIO;
    }
    return Result(static_cast<int>(::pwrite(static_cast<int>(fi->fh), buffer, size, at)));
}

int StatFs(const char*, struct statvfs* st) {
    return Result(::fstatvfs(gBacking, st));
}

int Flush(const char*, fuse_file_info*) {
    return 0;
}

int Release(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int Sync(const char*, int dataOnly, fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    return Result(dataOnly ? ::fdatasync(fd) : ::fsync(fd));
}

int SyncDir(const char*, int, fuse_file_info*) {
    return Result(::fsync(gBacking));
}

void* Init(fuse_conn_info*, fuse_config* config) {
    config->use_ino = 1;  // the backing files' inode numbers, as a stable file system has
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    // Ends with the test that started it, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        return 1;
    gBacking = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gBacking < 0)
        return 1;
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.access = Access;
    operations.readlink = ReadLink;
    operations.readdir = ReadDir;
    operations.mkdir = MakeDir;
    operations.unlink = Unlink;
    operations.rmdir = RemoveDir;
    operations.symlink = Symlink;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = ChangeMode;
    operations.chown = ChangeOwner;
    operations.truncate = Truncate;
    operations.utimens = SetTimes;
    operations.create = Create;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.statfs = StatFs;
    operations.flush = Flush;
    operations.release = Release;
    operations.fsync = Sync;
    operations.fsyncdir = SyncDir;
    operations.init = Init;
    // The file system's own arguments: the mount point, in the foreground, one thread, gone
    // from the mount table when this ends.
    std::vector<char*> args = {argv[0],
                               argv[2],
                               const_cast<char*>("-f"),
                               const_cast<char*>("-s"),
                               const_cast<char*>("-o"),
                               const_cast<char*>("auto_unmount")};
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
