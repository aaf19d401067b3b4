// Faults in the system calls that the program's own code makes: the n-th call of a named
// function fails with a chosen errno (or, for a write, writes less than asked), so that a test
// can walk every call of an operation. The test program is linked with each function wrapped
// (tagpad_call_faults), which reaches the program's own code only: calls made inside Qt or the
// C++ library are neither counted nor failed.
#pragma once

#include <string>
#include <vector>

namespace testsupport::faults {

// errno for a short write or copy: half the bytes asked for.
inline constexpr int kShort = -1;

struct Fault {
    std::string function;  // "pwrite", "fsync", ...
    int nth = 1;           // the first call of it that fails, counted from 1
    int error = 0;         // the errno it fails with, or kShort
    int times = 1;         // how many calls in a row fail from there on
};

// Counts and records every wrapped call from now on, failing those `faults` name; with
// `noUnnamedFiles` every open of an unnamed file fails as on a file system without them.
void Start(std::vector<Fault> faults, bool noUnnamedFiles = false);
// Stops; the calls made since Start, in order.
std::vector<std::string> Stop();

}  // namespace testsupport::faults
