/*
 * Puts a wrapper in front of each listed system call, and each wrapper asks Inject by function
 * name whether to fail. Inject logs and counts the call in one process-wide State, then looks for
 * a fault that covers it. The wrapper then either sets errno and returns the failure value, or
 * goes on to the real function. Start replaces that State and switches it on; Stop switches it off
 * and hands back the log. Outside that span the wrappers pass calls straight through.
 */
#include "CallFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>

namespace testsupport::faults {
namespace {

struct State {
    bool on = false;
    bool noUnnamedFiles = false;
    std::vector<Fault> faults;
    std::map<std::string, int> counts;
    std::vector<std::string> calls;
};

// Built on first use, so a wrapped call made during another file's static initialization still
// finds a valid state, switched off.
State& Now() {
    static State state;
    return state;
}

// The fault for this call of `function`: 0 for none, an errno, or kShort.
int Inject(const char* function) {
    State& state = Now();
    if (!state.on)
        return 0;
    // Logged before the faults are searched, so the list from Stop holds failed calls as well as
    // those that went through.
    state.calls.emplace_back(function);
    // A name not seen before starts at 0 in the map, so its first call gets number 1, matching how
    // nth counts.
    const int n = ++state.counts[function];
    for (const Fault& fault : state.faults) {
        // With nth 2 and times 3, calls 2, 3 and 4 fail while 1 and 5 go through. Where faults
        // overlap, the earliest in the list wins.
        if (fault.function == function && n >= fault.nth && n < fault.nth + fault.times)
            return fault.error;
    }
    return 0;
}

}  // namespace

void Start(std::vector<Fault> faults, bool noUnnamedFiles) {
    State& state = Now();
    // Assigning a whole new State restarts the counts at zero and drops any log that Stop has not
    // collected.
    state = State{true, noUnnamedFiles, std::move(faults), {}, {}};
}

std::vector<std::string> Stop() {
    State& state = Now();
    state.on = false;
    // The log is moved out, so a second Stop without a Start between them has no calls to report.
    return std::move(state.calls);
}

}  // namespace testsupport::faults

using testsupport::faults::Inject;
using testsupport::faults::kShort;

// Each wrapper fails as its fault says, else calls the real function; a short write asks it
// for half the bytes.
#define TAGPAD_FAIL(name, failed)          \
    if (const int error = Inject(#name)) { \
        if (error != kShort) {             \
            errno = error;                 \
            return failed;                 \
        }                                  \
        shortened = true;                  \
    }

extern "C" {

// The arguments are expanded inside the wrapper, where they can read `shortened`. Only pwrite,
// write and copy_file_range do; for the others a kShort fault is counted but the call runs whole.
// Half is rounded up, so 5 bytes become 3 and 1 stays 1: a non-empty request never turns into an
// empty one.
#define TAGPAD_SIMPLE(ret, name, params, args, failed) \
    ret __real_##name params;                          \
    ret __wrap_##name params {                         \
        [[maybe_unused]] bool shortened = false;       \
        TAGPAD_FAIL(name, failed)                      \
        return __real_##name args;                     \
    }

// The last argument is what the function itself returns on failure: -1, or nullptr for opendir.
TAGPAD_SIMPLE(int, fstat, (int fd, struct stat* st), (fd, st), -1)
TAGPAD_SIMPLE(int, lstat, (const char* p, struct stat* st), (p, st), -1)
TAGPAD_SIMPLE(int, stat, (const char* p, struct stat* st), (p, st), -1)
TAGPAD_SIMPLE(int, statx, (int d, const char* p, int f, unsigned m, struct statx* st),
              (d, p, f, m, st), -1)
TAGPAD_SIMPLE(ssize_t, readlink, (const char* p, char* b, size_t n), (p, b, n), -1)
TAGPAD_SIMPLE(ssize_t, flistxattr, (int fd, char* l, size_t n), (fd, l, n), -1)
TAGPAD_SIMPLE(ssize_t, fgetxattr, (int fd, const char* k, void* v, size_t n), (fd, k, v, n), -1)
TAGPAD_SIMPLE(int, fsetxattr, (int fd, const char* k, const void* v, size_t n, int f),
              (fd, k, v, n, f), -1)
TAGPAD_SIMPLE(int, fremovexattr, (int fd, const char* k), (fd, k), -1)
TAGPAD_SIMPLE(int, fchown, (int fd, uid_t u, gid_t g), (fd, u, g), -1)
TAGPAD_SIMPLE(int, fchmod, (int fd, mode_t m), (fd, m), -1)
TAGPAD_SIMPLE(int, chmod, (const char* p, mode_t m), (p, m), -1)
TAGPAD_SIMPLE(ssize_t, pread, (int fd, void* b, size_t n, off_t at), (fd, b, n, at), -1)
TAGPAD_SIMPLE(int, fdatasync, (int fd), (fd), -1)
TAGPAD_SIMPLE(int, fsync, (int fd), (fd), -1)
TAGPAD_SIMPLE(int, ftruncate, (int fd, off_t n), (fd, n), -1)
TAGPAD_SIMPLE(int, fallocate, (int fd, int m, off_t at, off_t n), (fd, m, at, n), -1)
TAGPAD_SIMPLE(int, linkat, (int a, const char* p, int b, const char* q, int f), (a, p, b, q, f), -1)
TAGPAD_SIMPLE(int, renameat2, (int a, const char* p, int b, const char* q, unsigned f),
              (a, p, b, q, f), -1)
TAGPAD_SIMPLE(int, link, (const char* p, const char* q), (p, q), -1)
TAGPAD_SIMPLE(int, rename, (const char* p, const char* q), (p, q), -1)
TAGPAD_SIMPLE(int, unlink, (const char* p), (p), -1)
TAGPAD_SIMPLE(int, symlink, (const char* p, const char* q), (p, q), -1)
TAGPAD_SIMPLE(int, mkdir, (const char* p, mode_t m), (p, m), -1)
TAGPAD_SIMPLE(DIR*, opendir, (const char* p), (p), nullptr)
TAGPAD_SIMPLE(int, getrlimit, (__rlimit_resource_t r, struct rlimit* l), (r, l), -1)
TAGPAD_SIMPLE(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t at),
              (fd, b, shortened ? (n + 1) / 2 : n, at), -1)
TAGPAD_SIMPLE(ssize_t, write, (int fd, const void* b, size_t n),
              (fd, b, shortened ? (n + 1) / 2 : n), -1)
TAGPAD_SIMPLE(ssize_t, copy_file_range, (int a, off_t* at, int b, off_t* bt, size_t n, unsigned f),
              (a, at, b, bt, shortened ? (n + 1) / 2 : n, f), -1)

int __real_open(const char* path, int flags, ...);
// Written out by hand because a variadic function can't pass its argument list on to another one.
int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode is read only when the flags say that the caller passed one. O_TMPFILE contains the
    // O_DIRECTORY bit, so all its bits are compared; otherwise opening a plain directory would
    // match.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list list;
        va_start(list, flags);
        mode = static_cast<mode_t>(va_arg(list, unsigned));
        va_end(list);
    }
    [[maybe_unused]] bool shortened = false;
    // This comes before the check for unnamed files, so a refused open is still counted and
    // logged, and a fault's own errno takes precedence.
    TAGPAD_FAIL(open, -1)
    if ((flags & O_TMPFILE) == O_TMPFILE && testsupport::faults::Now().on &&
        testsupport::faults::Now().noUnnamedFiles) {
        // The errno that Linux gives when a file system does not support O_TMPFILE.
        errno = EOPNOTSUPP;
        return -1;
    }
    return __real_open(path, flags, mode);
}

int __real_fcntl(int fd, int command, ...);
int __wrap_fcntl(int fd, int command, ...) {
    va_list list;
    va_start(list, command);
    const long argument = va_arg(list, long);
    va_end(list);
    [[maybe_unused]] bool shortened = false;
    TAGPAD_FAIL(fcntl, -1)
    return __real_fcntl(fd, command, argument);
}

}  // extern "C"
