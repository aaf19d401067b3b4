// Files named by byte-string paths, through POSIX calls only, so that any byte in a name
// works. Each function says what it does when the system refuses: the reader raises the
// framework's file error with the absolute path and the system's text for the cause; the calls
// beneath it return the system's errno for their caller to tell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Descriptor.h"

namespace framework {

// The process's current directory, as the system reports it; "/" when it can't.
std::string CurrentDirectory();

// `path` made absolute against the current directory; "." and ".." resolved lexically,
// repeated separators collapsed, symbolic links not followed.
std::string AbsolutePath(std::string_view path);

// The folder part of `path` ("." for a bare name, "/" for a file in the root) and its last part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// The system's text for an errno value, cut of trailing spaces, control characters and
// periods.
std::string SystemErrorText(int error);
// `text` cut of trailing spaces, control characters and periods.
std::string TrimSystemText(std::string text);

// The message of a file error, `what` "`path`". `cause`, with `path` made absolute and the
// system's text for `error`: "Cannot open file "%s". %s" for `what` "Cannot open file".
std::string FileErrorMessage(std::string_view what, std::string_view path, int error);
// Raises EFOpenError "Cannot open file "%s". %s".
[[noreturn]] void RaiseOpenError(std::string_view path, int error);

// Opens `path` without waiting (not for a pipe's writer, nor for a device) and reads its
// status into `status`: the descriptor, or -1 with errno telling why when either fails.
// Written here, so that the browser engine's module, which links none of the file layer, opens
// the files a page shows the same way.
inline int OpenWithoutWaiting(const std::string& path, int flags, struct stat& status) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0 && ::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
// Makes a file opened so block again, as the disk and a device's writes need: false, errno
// telling why, when it can't.
bool MakeBlocking(int fd);

// A file opened for reading a piece at a time. Opening never waits: not for a pipe's writer,
// nor for a device. A regular file is then read as usual. A pipe or a device gives what it
// has: its end of file, or a second in which nothing more arrives while a writer holds it open,
// ends it (a pipe that nobody writes to reads as empty). Every failure raises EFOpenError
// ("Cannot open file "%s". %s").
class FileReader {
public:
    explicit FileReader(const std::string& path);

    // The size of a regular file when opened, 0 for other kinds: a hint, as a file may change.
    size_t SizeHint() const { return sizeHint_; }
    // The next piece of up to `most` bytes, held in `buffer`; empty at the end.
    std::string_view Read(std::string& buffer, size_t most);
    // The same into `most` bytes at `to`: how many it read, 0 at the end.
    size_t ReadInto(char* to, size_t most);
    // The rest of the file, up to `most` bytes, and with `untilNul` up to the piece that holds
    // the first NUL byte (which it keeps).
    std::string ReadAll(size_t most, bool untilNul = false);

private:
    bool WaitForMore();

    std::string path_;
    Descriptor fd_;
    size_t sizeHint_ = 0;
    bool stream_ = false;
};

// How many bytes a reader takes at a time: large enough that calls cost nothing next to the
// bytes, small enough to stay in the processor's cache.
inline constexpr size_t kFilePiece = 1 << 20;

}  // namespace framework
