// Files named by byte-string paths, through POSIX calls only, so that any byte in a name
// works. Every failure raises the framework's file error with the absolute path and the
// system's text for the cause.
#pragma once

#include <string>
#include <string_view>

namespace framework {

// The process's current directory, as the system reports it.
std::string CurrentDirectory();

// `path` made absolute against the current directory; "." and ".." resolved lexically,
// repeated separators collapsed, symbolic links not followed.
std::string AbsolutePath(std::string_view path);

// The system's text for an errno value, cut of trailing spaces, control characters and
// periods.
std::string SystemErrorText(int error);
// `text` cut of trailing spaces, control characters and periods.
std::string TrimSystemText(std::string text);

// Every byte of a file. Raises EFOpenError ("Cannot open file "%s". %s") when the file
// can't be opened or read whole (missing, a directory, no permission, a bad name).
std::string ReadFileBytes(const std::string& path);

}  // namespace framework
