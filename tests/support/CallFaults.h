// Faults in the system calls that the program's own code makes: the n-th call of a named
// function within a named step of the save fails with a chosen errno (or, for a write, writes
// less than asked), so that a test can walk every call of an operation, each named by its step
// and its place in that step (the save marks its steps, SaveCalls.h), so that a change of one
// step renumbers only that step's calls. The test program is linked with each function wrapped
// (tagpad_call_faults), which reaches the program's own code only: calls made inside Qt or the
// C++ library are neither counted nor failed.
#pragma once

#include <string>
#include <vector>

namespace testsupport::faults {

// errno for a short write or copy: half the bytes asked for.
inline constexpr int kShort = -1;

struct Fault {
    std::string step;      // the step of the save, "write", "copy", ...; "" outside any
    std::string function;  // "pwrite", "fsync", ...
    int nth = 1;           // the first call of it in the step that fails, counted from 1
    int error = 0;         // the errno it fails with, or kShort
    int times = 1;         // how many calls in a row fail from there on
};

// A call as made: its step and its function.
struct Call {
    std::string step;
    std::string function;
};

// What the file systems lack, simulated: unnamed files (every open of one fails), and renames
// that keep an existing name and hard links (both refused, as a file system without them does).
struct Lacks {
    bool unnamedFiles = false;
    bool links = false;
};

// Counts and records every wrapped call from now on, failing those `faults` name.
void Start(std::vector<Fault> faults, Lacks lacks = {});
// Stops; the calls made since Start, in order.
std::vector<Call> Stop();

}  // namespace testsupport::faults
