/*
 * Resolves paths, words file errors and reads files piece by piece through a descriptor. The
 * FileReader constructor opens without waiting and sorts regular files from streams, which decides
 * how ReadInto later treats a read that finds nothing. Read and ReadAll both go through ReadInto,
 * so they share the descriptor's position and each goes on where the last call stopped. Failures
 * in opening and reading alike end in RaiseOpenError, which builds its text from AbsolutePath and
 * SystemErrorText.
 */
#include "Files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "Errors.h"

namespace framework {

std::string FileErrorMessage(std::string_view what, std::string_view path, int error) {
    std::string message(what);
    message += " \"";
    message += AbsolutePath(path);
    message += "\". ";
    message += SystemErrorText(error);
    return message;
}

// `error` is a copy of errno, so the getcwd call made while the message is built can't change the
// cause it reports.
void RaiseOpenError(std::string_view path, int error) {
    throw EFOpenError(FileErrorMessage("Cannot open file", path, error));
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means the buffer was too small; growing it would not cure another failure,
        // such as a removed directory.
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string AbsolutePath(std::string_view path) {
    std::string joined =
        path.starts_with('/') ? std::string(path) : CurrentDirectory() + "/" + std::string(path);
    // The parts are views into `joined`, which must stay unchanged until the result is built.
    // "/a/./b/../c" leaves "a" and "c", giving "/a/c".
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" gives "/a".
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

std::string SystemErrorText(int error) {
    char buffer[256];
    // This needs the GNU strerror_r, which returns the text and may leave `buffer` unused. The
    // by-value parameter copies the text before `buffer` goes.
    return TrimSystemText(::strerror_r(error, buffer, sizeof buffer));
}

std::string TrimSystemText(std::string text) {
    while (!text.empty()) {
        // Unsigned, as a byte of 0x80 or more in a UTF-8 message could otherwise be negative and
        // be cut as a control character.
        const auto last = static_cast<unsigned char>(text.back());
        if (last != ' ' && last != '.' && last >= 0x20 && last != 0x7F)
            break;
        text.pop_back();
    }
    return text;
}

bool MakeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

FileReader::FileReader(const std::string& path) : path_(path) {
    struct stat st {};
    fd_.reset(OpenWithoutWaiting(path, O_RDONLY, st));
    if (fd_.get() < 0)
        RaiseOpenError(path_, errno);
    // Opening a directory for reading succeeds, so it is refused here rather than at the first
    // read.
    if (S_ISDIR(st.st_mode))
        RaiseOpenError(path_, EISDIR);
    stream_ = !S_ISREG(st.st_mode);
    if (!stream_) {
        // Regular files are read blocking, as the disk needs; only the open had to be spared.
        if (!MakeBlocking(fd_.get()))
            RaiseOpenError(path_, errno);
        sizeHint_ = static_cast<size_t>(st.st_size);
    }
}

std::string_view FileReader::Read(std::string& buffer, size_t most) {
    // The buffer never shrinks, so it can be reused between calls; the view covers just the bytes
    // read, and the next call overwrites them.
    if (buffer.size() < most)
        buffer.resize(most);
    return std::string_view(buffer.data(), ReadInto(buffer.data(), most));
}

size_t FileReader::ReadInto(char* to, size_t most) {
    bool woken = false;  // a device that says it is ready and still has nothing is at its end
    for (;;) {
        const ssize_t got = ::read(fd_.get(), to, most);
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
    pollfd ready{fd_.get(), POLLIN, 0};
    for (;;) {
        const int count = ::poll(&ready, 1, kQuietMs);
        if (count < 0 && errno == EINTR)
            continue;
        // A hang-up also counts as ready: the read that follows then returns 0, the end of the
        // file.
        return count > 0;
    }
}

// The size is a hint: files under /proc report 0, and a file may grow while read.
std::string FileReader::ReadAll(size_t most, bool untilNul) {
    std::string bytes;
    size_t used = 0;
    // The extra byte leaves room for the read that finds the end: a 100-byte file fills 100 of 101
    // bytes, and the next read returns 0 without the buffer doubling.
    bytes.resize(std::min(sizeHint_ > 0 ? sizeHint_ + 1 : 65536, most));
    while (used < most) {
        if (used == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, most));
        const size_t got = ReadInto(bytes.data() + used, bytes.size() - used);
        if (got == 0)
            break;
        // Searching the new piece is enough, since an earlier NUL would have ended the loop.
        const bool ended = untilNul && std::memchr(bytes.data() + used, '\0', got) != nullptr;
        used += got;
        if (ended)
            break;
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace framework
