// The system calls a save makes, each returning a Result: one result type for every step of
// the save, which no caller may drop. Used by the save's own files only.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace framework::save {

// How a step ended: ok, or the errno that stopped it.
class [[nodiscard]] Result {
public:
    constexpr Result() = default;  // ok
    constexpr explicit Result(int error) : error_(error) {}
    static Result Last() { return Result(errno); }
    bool ok() const { return error_ == 0; }
    int error() const { return error_; }

private:
    int error_ = 0;
};

// Runs a call that returns a negative number on failure again while a signal interrupts it.
template <class Call>
Result Retrying(Call call) {
    for (;;) {
        if (call() >= 0)
            return {};
        if (errno != EINTR)
            return Result::Last();
    }
}

// Opens `path` as `open` does, again while interrupted; the descriptor in `fd`.
Result Open(const std::string& path, int flags, int& fd, mode_t mode = 0);

// Writes every byte at `offset` on.
Result WriteAllAt(int fd, std::string_view bytes, off_t offset);
// Copies `size` bytes from the start of `from` to the start of `to`.
Result CopyBytes(int from, int to, off_t size);
// Syncs a file's bytes.
Result SyncBytes(int fd);
// Syncs a folder's entries, so that a name given or taken survives a power cut.
Result SyncFolder(const std::string& folder);

// Marks where each step of a save begins and ends, a step within a step ending back in it.
// The two functions do nothing: a test of the save wraps them at link time, to count the calls
// of each step apart and fail them by their place in it (tests/support/CallFaults.h).
void StepBegins(const char* name);
void StepEnds();
class Step {
public:
    explicit Step(const char* name) { StepBegins(name); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() { StepEnds(); }
    // The step ends, and the next one begins.
    void Next(const char* name) {
        StepEnds();
        StepBegins(name);
    }
};

// The file that a record of the save, a symbolic link, names; empty when there is no record or
// it can't be read.
std::string FileOfRecord(const std::string& record);

// A file name of `prefix` and a random suffix.
std::string RandomName(const std::string& prefix);

}  // namespace framework::save
