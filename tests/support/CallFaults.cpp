/*
 * Stands between the program's code and the C library: under the linker's --wrap option a call of
 * `open` lands in `__wrap_open`, while `__real_open` names the genuine function. A wrapper first
 * asks Inject, which records and counts the call under the innermost running step and looks for a
 * fault that covers it. Start and Stop bracket a recording, and they, the step marks and the
 * wrappers all work on the one State that Now returns. Outside a recording, calls pass straight
 * through.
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
#include <cstdio>
#include <map>

namespace testsupport::faults {
namespace {

struct State {
    bool on = false;
    Lacks lacks;
    std::vector<Fault> faults;
    std::map<std::pair<std::string, std::string>, int> counts;  // by step and function
    std::vector<Call> calls;
    std::vector<std::string> steps;  // the steps now running, the innermost last
};

// Made on first use, so a wrapped call during static initialisation already finds it constructed.
State& Now() {
    static State state;
    return state;
}

// The fault for this call of `function`: 0 for none, an errno, or kShort.
int Inject(const char* function) {
    State& state = Now();
    if (!state.on)
        return 0;
    // A call inside nested steps belongs to the innermost one only; the outer step's count doesn't
    // move.
    const std::string step = state.steps.empty() ? std::string() : state.steps.back();
    state.calls.push_back({step, function});
    // A new key starts at 0, so the first call gets n = 1, matching Fault::nth. Calls that are
    // made to fail are counted too.
    const int n = ++state.counts[{step, function}];
    // The first fault in list order that covers the call decides. With nth = 2 and times = 2,
    // calls 2 and 3 fail and call 4 goes through.
    for (const Fault& fault : state.faults) {
        if (fault.step == step && fault.function == function && n >= fault.nth &&
            n < fault.nth + fault.times)
            return fault.error;
    }
    return 0;
}

}  // namespace

// Replaces the whole state, so counts and calls start from nothing. Steps already running are
// forgotten too: calls count as outside any step until the next StepBegins.
void Start(std::vector<Fault> faults, Lacks lacks) {
    State& state = Now();
    state = State{true, lacks, std::move(faults), {}, {}, {}};
}

std::vector<Call> Stop() {
    State& state = Now();
    state.on = false;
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

// The save's marks of its steps (framework::save::StepBegins and StepEnds).
extern "C" void __wrap__ZN9framework4save10StepBeginsEPKc(const char* name) {
    testsupport::faults::Now().steps.emplace_back(name);
}
extern "C" void __wrap__ZN9framework4save8StepEndsEv() {
    auto& steps = testsupport::faults::Now().steps;
    // The stack can be empty here when Start cleared it in the middle of a step.
    if (!steps.empty())
        steps.pop_back();
}

extern "C" {

// `args` is expanded where `shortened` is in scope, which lets the write and copy wrappers below
// cut their size. Where `args` ignores it, a kShort fault leaves the call whole.
#define TAGPAD_SIMPLE(ret, name, params, args, failed) \
    ret __real_##name params;                          \
    ret __wrap_##name params {                         \
        [[maybe_unused]] bool shortened = false;       \
        TAGPAD_FAIL(name, failed)                      \
        return __real_##name args;                     \
    }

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

// Without renames that keep an existing name, or without hard links, as the file system says.
static bool Lacking(bool lacks) {
    // `lacks` keeps its values after Stop, so `on` has to be tested as well.
    return testsupport::faults::Now().on && lacks;
}

int __real_renameat2(int a, const char* p, int b, const char* q, unsigned f);
int __wrap_renameat2(int a, const char* p, int b, const char* q, unsigned f) {
    [[maybe_unused]] bool shortened = false;
    // Faults come before the simulated lack, so a chosen errno wins over EINVAL.
    TAGPAD_FAIL(renameat2, -1)
    if ((f & RENAME_NOREPLACE) && Lacking(testsupport::faults::Now().lacks.links)) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(a, p, b, q, f);
}

int __real_link(const char* p, const char* q);
int __wrap_link(const char* p, const char* q) {
    [[maybe_unused]] bool shortened = false;
    TAGPAD_FAIL(link, -1)
    if (Lacking(testsupport::faults::Now().lacks.links)) {
        // The errno Linux gives for a file system that doesn't support hard links.
        errno = EPERM;
        return -1;
    }
    return __real_link(p, q);
}

// In the short writes and copies below, half is rounded up: 5 bytes become 3, and 1 stays 1, so a
// non-empty request never turns into one for 0 bytes.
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
int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The caller passes a mode only with these flags, and reading an absent argument is undefined.
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; otherwise opening a
    // folder would match.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list list;
        va_start(list, flags);
        mode = static_cast<mode_t>(va_arg(list, unsigned));
        va_end(list);
    }
    [[maybe_unused]] bool shortened = false;
    TAGPAD_FAIL(open, -1)
    if ((flags & O_TMPFILE) == O_TMPFILE &&
        Lacking(testsupport::faults::Now().lacks.unnamedFiles)) {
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
    // Ended before the fault check, which may return from the function.
    va_end(list);
    [[maybe_unused]] bool shortened = false;
    TAGPAD_FAIL(fcntl, -1)
    return __real_fcntl(fd, command, argument);
}

}  // extern "C"
