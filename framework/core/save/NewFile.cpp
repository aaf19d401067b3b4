#include "NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "CleanUp.h"
#include "HiddenSaveFiles.h"

namespace framework::save {
namespace {

constexpr int kTries = 100;  // random names tried before a folder counts as full of them

}  // namespace

NewFile::~NewFile() {
    if (!hiddenName_.empty() && RemoveFile(hiddenName_, left_))
        Unrecord();
}

void NewFile::Unrecord() {
    // A record whose file is gone is harmless: the next sweep takes it.
    if (!record_.empty())
        static_cast<void>(Retrying([&] { return ::unlink(record_.c_str()); }));
    record_.clear();
}

Result NewFile::Make(const std::string& folder, mode_t mode) {
    folder_ = folder;
    int fd = -1;
    const Result result = Open(folder_, O_TMPFILE | O_RDWR | O_CLOEXEC, fd, mode);
    fd_.reset(fd);
    if (result.error() == EOPNOTSUPP || result.error() == EISDIR || result.error() == EINVAL)
        return MakeHidden(mode);  // a file system without unnamed files
    return result;
}

// Created by its name, exclusively, so that the mode is what creating any file gives, and
// recorded, so that a later save removes it should this one be killed; first the hidden files
// that killed saves left in the folder are removed.
Result NewFile::MakeHidden(mode_t mode) {
    if (!inCopiesFolder_) {
        const Step step("hidden files swept");
        SweepHiddenFiles(folder_, left_);
    }
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string name = RandomName(folder_ + "/" + kHiddenPrefix);
        int fd = -1;
        const Result result = Open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, fd, mode);
        if (result.error() == EEXIST)
            continue;
        fd_.reset(fd);
        if (result.ok())
            hiddenName_ = name;
        if (result.ok() && !inCopiesFolder_) {
            const Step step("hidden file recorded");
            record_ = RecordHiddenFile(name);
        }
        return result;
    }
    return Result(EEXIST);
}

Result NewFile::LinkUnnamed(const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    const Result result = Retrying([&] {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    });
    if (result.ok() || result.error() == EEXIST)
        return result;
    // Without /proc only a privileged process can link a descriptor.
    const Result privileged =
        Retrying([&] { return ::linkat(fd_.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH); });
    return privileged.ok() ? privileged : result;
}

Result NewFile::Link(const std::string& path) {
    if (hiddenName_.empty())
        return LinkUnnamed(path);
    Result result = Retrying([&] {
        return ::renameat2(AT_FDCWD, hiddenName_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    });
    if (result.error() == EINVAL) {
        // No RENAME_NOREPLACE here: a new link, then the hidden name removed.
        result = Retrying([&] { return ::link(hiddenName_.c_str(), path.c_str()); });
        if (result.ok() && !RemoveFile(hiddenName_, left_)) {
            hiddenName_.clear();  // named in the box
            return {};
        }
    }
    if (result.ok()) {
        hiddenName_.clear();
        Unrecord();
    }
    return result;
}

Result NewFile::LinkUnderFreeName(const std::string& prefix, std::string& named) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        named = RandomName(prefix);
        const Result result = Link(named);
        if (result.error() != EEXIST)
            return result;
    }
    return Result(EEXIST);
}

Result NewFile::Replace(const std::string& path) {
    if (hiddenName_.empty()) {
        std::string named;
        if (const Result result = LinkUnderFreeName(folder_ + "/" + kHiddenPrefix, named);
            !result.ok())
            return result;
        hiddenName_ = named;  // removed again unless the rename below takes it
    }
    const Result result = Retrying([&] { return ::rename(hiddenName_.c_str(), path.c_str()); });
    if (result.ok()) {
        hiddenName_.clear();
        Unrecord();
    }
    return result;
}

}  // namespace framework::save
