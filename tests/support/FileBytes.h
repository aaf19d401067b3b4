// Every byte of a file, as the program's file reader reads it: for the tests and benchmarks,
// which compare what is on disk. Raises EFOpenError as the reader does.
#pragma once

#include <cstdint>
#include <string>

#include "Files.h"

namespace testsupport {

inline std::string ReadFileBytes(const std::string& path) {
    return framework::FileReader(path).ReadAll(SIZE_MAX);
}

}  // namespace testsupport
