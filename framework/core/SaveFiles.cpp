/*
 * Builds a file completely before a lasting name points at it. NewFile opens the file and owns its
 * descriptor; the caller writes through fd(), then names the file once, by Link, LinkUnderFreeName
 * or Replace. OldBytesCopy rests on that: its constructor copies, syncs, names the copy and syncs
 * the folder, in that order, so the original may be overwritten only after it returns. The helpers
 * leave the reason of a failure in errno or return it, and the constructor of OldBytesCopy turns
 * it into an exception.
 */
#include "SaveFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Errors.h"
#include "FileSave.h"
#include "Files.h"

namespace framework {

std::string SaveCopiesFolder() {
    // A relative $XDG_CACHE_HOME is to be ignored.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/tagpad";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] ? home : "";
    // An empty $HOME counts as unset. The strings of `entry` lie in `buffer`, so the folder is
    // copied into `base` before the buffer goes.
    if (base.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            base = found->pw_dir;
        }
    }
    return base + "/.cache/tagpad";
}

namespace save {
namespace {

constexpr const char* kHiddenPrefix = ".tagpad-save-";

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    // A short or failed read gives way to bits of the process id and the time: such names are
    // easier to repeat, which LinkUnderFreeName makes up for by trying again.
    if (::getrandom(random, sizeof random, 0) != sizeof random) {
        const auto fallback =
            static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::time(nullptr));
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(fallback >> (i * 5));
    }
    std::string suffix;
    // The terminating NUL isn't a letter, hence 62 choices: a byte of 200 gives 200 % 62 = 14, the
    // letter O.
    for (const unsigned char r : random)
        suffix += kLetters[r % (sizeof kLetters - 1)];
    return suffix;
}

// The copies' folder, each missing folder on its way made for the user alone.
std::string MadeCopiesFolder() {
    const std::string path = SaveCopiesFolder();
    // Starts past the root slash: /home/me/.cache/tagpad makes /home, /home/me and
    // /home/me/.cache, then the whole path below. Results are ignored, since folders mostly exist
    // already; one that is really missing shows when the copy is created in it.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
    return path;
}

mode_t Umask() {
    // The mask can only be read by setting another, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

void RaiseWriteError() {
    throw EWriteError("Stream write error");
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/docs/a.txt" gives "/docs", so the result can be
// opened as a folder in each case.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing sets no errno, yet callers read one after false.
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        // After 4 of 10 bytes at offset 100, the next turn writes the other 6 at 104.
        bytes.remove_prefix(static_cast<size_t>(written));
        offset += written;
    }
    return true;
}

bool CopyBytes(int from, int to, off_t size) {
    off_t in = 0;
    off_t out = 0;
    // The kernel copies without a round trip through the program, sharing blocks where the file
    // system can; some file systems only take the plain copy below.
    while (in < size) {
        const ssize_t copied =
            ::copy_file_range(from, &in, to, &out, static_cast<size_t>(size - in), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;
    }
    // Goes on where the kernel stopped: `in` and `out` moved together, so `in` serves as the
    // offset in both files.
    std::vector<char> buffer(1 << 20);
    while (in < size) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;  // the file got shorter: its old bytes are gone already
        if (!WriteAllAt(to, std::string_view(buffer.data(), static_cast<size_t>(got)), in))
            return false;
        in += got;
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == EACCES;  // a folder the user may only enter: nothing it can do
    // Some file systems sync their folders with each change and refuse the call.
    return ::fsync(fd.get()) == 0 || errno == EINVAL;
}

NewFile::NewFile(std::string folder, mode_t mode) : folder_(std::move(folder)) {
    fd_.reset(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd_.get() >= 0)
        return;
    error_ = errno;
    // These errors mean that unnamed files aren't supported; others, such as a missing permission,
    // would stop a named file too.
    if (error_ != EOPNOTSUPP && error_ != EISDIR && error_ != EINVAL)
        return;
    // A file system without unnamed files.
    std::string pattern = folder_ + "/" + kHiddenPrefix + "XXXXXX";
    fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    error_ = fd_.get() < 0 ? errno : 0;
    if (fd_.get() < 0)
        return;
    // From here the destructor removes the name. mkostemp ignores `mode` and creates with 0600, so
    // the mode is set by hand: 0666 under a umask of 022 becomes 0644.
    hiddenName_ = pattern;
    ::fchmod(fd_.get(), mode & ~Umask());
}

NewFile::~NewFile() {
    if (!hiddenName_.empty())
        ::unlink(hiddenName_.c_str());
}

int NewFile::LinkUnnamed(const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    // A taken name is final for this path, and LinkUnderFreeName needs to see exactly this error
    // to try another.
    if (error == EEXIST)
        return error;
    // Without /proc only a privileged process can link a descriptor.
    if (::linkat(fd_.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return error;
}

int NewFile::Link(const std::string& path) {
    if (hiddenName_.empty())
        return LinkUnnamed(path);
    // Neither way replaces an existing `path`: both fail with EEXIST.
    if (::renameat2(AT_FDCWD, hiddenName_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        // No RENAME_NOREPLACE here: a new link, then the hidden name removed.
        if (errno != EINVAL || ::link(hiddenName_.c_str(), path.c_str()) != 0)
            return errno;
        ::unlink(hiddenName_.c_str());
    }
    hiddenName_.clear();
    return 0;
}

int NewFile::LinkUnderFreeName(const std::string& prefix, std::string& named) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = prefix + RandomSuffix();
        const int error = Link(named);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int NewFile::Replace(const std::string& path) {
    std::string named = hiddenName_;
    // rename needs a name to start from, and one in the same folder keeps the step within one file
    // system. `path` must therefore be on the file system of `folder_`.
    if (named.empty()) {
        if (const int error = LinkUnderFreeName(folder_ + "/" + kHiddenPrefix, named))
            return error;
    }
    if (::rename(named.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(named.c_str());
        hiddenName_.clear();
        return error;
    }
    // The hidden name no longer exists, so the destructor must have nothing to unlink.
    hiddenName_.clear();
    return 0;
}

OldBytesCopy::OldBytesCopy(const std::string& target, int from, off_t size)
    : folder_(MadeCopiesFolder()), file_(folder_, 0600), size_(size) {
    // The copy is named after the file, cut to leave room for the suffix in a name's 255 bytes.
    const std::string prefix = folder_ + "/" + NameOf(target).substr(0, 200) + ".";
    if (file_.error())
        RaiseCreateError(prefix.substr(0, prefix.size() - 1), file_.error());
    // Synced before it is named, so that a copy found under its name is complete.
    if (!CopyBytes(from, file_.fd(), size) || ::fdatasync(file_.fd()) != 0)
        RaiseWriteError();
    if (const int error = file_.LinkUnderFreeName(prefix, path_))
        RaiseCreateError(prefix.substr(0, prefix.size() - 1), error);
    // The destructor doesn't run when a constructor throws, so the name given above is removed
    // here.
    if (!SyncFolder(folder_)) {
        ::unlink(path_.c_str());
        RaiseWriteError();
    }
}

OldBytesCopy::~OldBytesCopy() {
    if (!kept_)
        ::unlink(path_.c_str());
}

// Reads through the descriptor still open from the making of the copy. The cut comes after the
// copy: when 500 new bytes went over 300 old ones, the last 200 must go.
bool OldBytesCopy::RestoreInto(int to) const {
    return CopyBytes(file_.fd(), to, size_) && ::ftruncate(to, size_) == 0 && ::fdatasync(to) == 0;
}

}  // namespace save
}  // namespace framework
