#include "Files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "Errors.h"

namespace framework {
namespace {

std::string Quoted(std::string_view format, std::string_view path, int error) {
    // format is "Cannot open file" or "Cannot create file"
    std::string message(format);
    message += " \"";
    message += AbsolutePath(path);
    message += "\". ";
    message += SystemErrorText(error);
    return message;
}

[[noreturn]] void RaiseOpenError(std::string_view path, int error) {
    throw EFOpenError(Quoted("Cannot open file", path, error));
}

[[noreturn]] void RaiseCreateError(std::string_view path, int error) {
    throw EFCreateError(Quoted("Cannot create file", path, error));
}

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Removes the temporary file unless the save went through.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!kept_)
            ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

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
        path = next.starts_with('/') ? next : DirectoryOf(path) + "/" + next;
    }
    return path;  // a loop of links: the open below reports it
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Devices and pipes can't be replaced by renaming; they are written in place.
void WriteInPlace(const std::string& path, std::string_view bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        RaiseCreateError(path, errno);
    if (!WriteAll(fd.get(), bytes))
        throw EWriteError("Stream write error");
}

}  // namespace

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string AbsolutePath(std::string_view path) {
    std::string joined =
        path.starts_with('/') ? std::string(path) : CurrentDirectory() + "/" + std::string(path);
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (const auto part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

std::string SystemErrorText(int error) {
    char buffer[256];
    return TrimSystemText(::strerror_r(error, buffer, sizeof buffer));
}

std::string TrimSystemText(std::string text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last != ' ' && last != '.' && last >= 0x20 && last != 0x7F)
            break;
        text.pop_back();
    }
    return text;
}

FileReader::FileReader(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    if (fd_ < 0)
        RaiseOpenError(path_, errno);
    FileDescriptor owned(fd_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        RaiseOpenError(path_, errno);
    if (S_ISDIR(st.st_mode))
        RaiseOpenError(path_, EISDIR);
    stream_ = !S_ISREG(st.st_mode);
    if (!stream_) {
        // Regular files are read blocking, as the disk needs; only the open had to be spared.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
            RaiseOpenError(path_, errno);
        sizeHint_ = static_cast<size_t>(st.st_size);
    }
    owned.release();
}

FileReader::~FileReader() {
    ::close(fd_);
}

std::string_view FileReader::Read(std::string& buffer, size_t most) {
    if (buffer.size() < most)
        buffer.resize(most);
    return std::string_view(buffer.data(), ReadInto(buffer.data(), most));
}

size_t FileReader::ReadInto(char* to, size_t most) {
    bool woken = false;  // a device that says it is ready and still has nothing is at its end
    for (;;) {
        const ssize_t got = ::read(fd_, to, most);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN && stream_ && !woken && WaitForMore()) {
            woken = true;
            continue;
        }
        if (errno == EAGAIN)
            return 0;
        RaiseOpenError(path_, errno);
    }
}

// A writer holds the pipe open but has nothing in it yet: give it a second.
bool FileReader::WaitForMore() {
    constexpr int kQuietMs = 1000;
    pollfd ready{fd_, POLLIN, 0};
    for (;;) {
        const int count = ::poll(&ready, 1, kQuietMs);
        if (count < 0 && errno == EINTR)
            continue;
        return count > 0;
    }
}

std::string ReadFileBytes(const std::string& path) {
    FileReader file(path);
    // The size is a hint: files under /proc report 0, and a file may grow while read.
    std::string bytes;
    size_t used = 0;
    bytes.resize(file.SizeHint() > 0 ? file.SizeHint() + 1 : 65536);
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const size_t got = file.ReadInto(bytes.data() + used, bytes.size() - used);
        if (got == 0)
            break;
        used += got;
    }
    bytes.resize(used);
    return bytes;
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    const std::string target = FollowLinks(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        RaiseCreateError(path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode))
        return WriteInPlace(target, bytes);
    if (exists) {
        // The file must be writable for the save to replace it, as writing in place would need.
        FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.get() < 0)
            RaiseCreateError(path, errno);
    }

    std::string pattern = DirectoryOf(target) + "/.tagpad-save-XXXXXX";
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0)
        RaiseCreateError(path, errno);
    TemporaryFile temporary(pattern);

    if (exists) {
        ::fchmod(fd.get(), existing.st_mode & 07777);
        if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
            ::fchmod(fd.get(), existing.st_mode & 0777);  // a user can't give files away
        }
    } else {
        ::fchmod(fd.get(), NewFileMode());
    }

    if (!WriteAll(fd.get(), bytes) || ::fdatasync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        throw EWriteError("Stream write error");
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        RaiseCreateError(path, errno);
    temporary.keep();
}

}  // namespace framework
