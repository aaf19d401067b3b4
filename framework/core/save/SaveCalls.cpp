#include "SaveCalls.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <vector>

#include "Descriptor.h"

namespace framework::save {

Result Open(const std::string& path, int flags, int& fd, mode_t mode) {
    return Retrying([&] { return fd = ::open(path.c_str(), flags, mode); });
}

Result WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t written = 0;
        if (const Result result = Retrying(
                [&] { return written = ::pwrite(fd, bytes.data(), bytes.size(), offset); });
            !result.ok()) {
            return result;
        }
        if (written == 0)
            return Result(ENOSPC);
        bytes.remove_prefix(static_cast<size_t>(written));
        offset += written;
    }
    return {};
}

Result CopyBytes(int from, int to, off_t size) {
    off_t in = 0;
    off_t out = 0;
    // The kernel copies without a round trip through the program, sharing blocks where the file
    // system can; some file systems only take the plain copy below, which also takes over
    // wherever this one stops.
    while (in < size) {
        ssize_t copied = 0;
        if (!Retrying([&] {
                 return copied = ::copy_file_range(from, &in, to, &out,
                                                   static_cast<size_t>(size - in), 0);
             }).ok() ||
            copied == 0) {
            break;
        }
    }
    std::vector<char> buffer(1 << 20);
    while (in < size) {
        ssize_t got = 0;
        if (const Result result =
                Retrying([&] { return got = ::pread(from, buffer.data(), buffer.size(), in); });
            !result.ok())
            return result;
        if (got == 0)
            return Result(ENODATA);  // the file got shorter: its old bytes are gone already
        const std::string_view piece(buffer.data(), static_cast<size_t>(got));
        if (const Result result = WriteAllAt(to, piece, in); !result.ok())
            return result;
        in += got;
    }
    return {};
}

Result SyncBytes(int fd) {
    return Retrying([fd] { return ::fdatasync(fd); });
}

Result SyncFolder(const std::string& folder) {
    int opened = -1;
    const Result result = Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, opened);
    const Descriptor fd(opened);
    if (!result.ok())  // a folder the user may only enter: nothing it can do
        return result.error() == EACCES ? Result() : result;
    const Result synced = Retrying([&] { return ::fsync(fd.get()); });
    // Some file systems sync their folders with each change and refuse the call.
    return synced.error() == EINVAL ? Result() : synced;
}

std::string FileOfRecord(const std::string& record) {
    std::vector<char> target(PATH_MAX + 1);
    ssize_t length = 0;
    if (!Retrying([&] {
             return length = ::readlink(record.c_str(), target.data(), target.size() - 1);
         }).ok()) {
        return {};
    }
    return std::string(target.data(), static_cast<size_t>(length));
}

void StepBegins(const char*) {}
void StepEnds() {}

std::string RandomName(const std::string& prefix) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        // A name taken meanwhile is tried again with another: any spread will do.
        static unsigned long counter = 0;
        const auto fallback = static_cast<unsigned long>(::getpid()) * 7919 +
                              static_cast<unsigned long>(::time(nullptr)) + ++counter * 104729;
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(fallback >> (i * 5));
    }
    std::string name = prefix;
    for (const unsigned char r : random)
        name += kLetters[r % (sizeof kLetters - 1)];
    return name;
}

}  // namespace framework::save
