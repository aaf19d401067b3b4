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

// Replaces the file's contents with `bytes` without ever leaving it half written: the bytes
// go to a temporary file in the same folder, which replaces the target only once every byte
// is written and flushed. An existing file keeps its permissions; a symbolic link keeps
// pointing at the file it names, which is the one replaced. On any failure the old file is
// left as it was and no temporary file remains. Raises EFCreateError ("Cannot create file
// "%s". %s") when the file can't be created and EWriteError ("Stream write error") when the
// write stops short.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace framework
