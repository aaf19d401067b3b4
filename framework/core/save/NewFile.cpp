#include "NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "HiddenSaveFiles.h"

namespace framework::save {
namespace {

constexpr int kTries = 100;  // random names tried before a folder counts as full of them

}  // namespace

NewFile::~NewFile() {
    if (!hiddenName_.empty() && left_.Remove(hiddenName_))
        Unrecord();
}

void NewFile::Unrecord() {
    // A record whose file is gone is harmless: the next sweep takes it.
    if (!record_.empty())
        static_cast<void>(Retrying([&] { return ::unlink(record_.c_str()); }));
    record_.clear();
}

Failure NewFile::Make(const std::string& folder, mode_t mode) {
    folder_ = folder;
    int fd = -1;
    const Failure failed = Open(folder_, O_TMPFILE | O_RDWR | O_CLOEXEC, fd, mode);
    fd_.reset(fd);
    if (failed.error() == EOPNOTSUPP || failed.error() == EISDIR || failed.error() == EINVAL)
        return MakeHidden(mode);  // a file system without unnamed files
    return failed;
}

// Created by its name, exclusively, so that the mode is what creating any file gives, and
// recorded, so that a later save removes it should this one be killed; first the hidden files
// that killed saves left in the folder are removed.
Failure NewFile::MakeHidden(mode_t mode) {
    if (!inCopiesFolder_) {
        const Step step("hidden files swept");
        SweepHiddenFiles(folder_, left_);
    }
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string name = RandomName(folder_ + "/" + kHiddenPrefix);
        int fd = -1;
        const Failure failed = Open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, fd, mode);
        if (failed.error() == EEXIST)
            continue;
        fd_.reset(fd);
        if (!failed)
            hiddenName_ = name;
        if (!failed && !inCopiesFolder_) {
            const Step step("hidden file recorded");
            record_ = RecordHiddenFile(name);
        }
        return failed;
    }
    return Failure(EEXIST);
}

Failure NewFile::LinkUnnamed(const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    const Failure failed = Retrying([&] {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    });
    if (!failed || failed.error() == EEXIST)
        return failed;
    // Without /proc only a privileged process can link a descriptor.
    const Failure privileged =
        Retrying([&] { return ::linkat(fd_.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH); });
    return privileged ? failed : privileged;
}

Failure NewFile::Link(const std::string& path) {
    if (hiddenName_.empty())
        return LinkUnnamed(path);
    Failure failed = Retrying([&] {
        return ::renameat2(AT_FDCWD, hiddenName_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    });
    if (failed.error() == EINVAL) {
        // No RENAME_NOREPLACE here: a new link, then the hidden name removed.
        failed = Retrying([&] { return ::link(hiddenName_.c_str(), path.c_str()); });
        if (!failed && !left_.Remove(hiddenName_)) {
            hiddenName_.clear();  // named in the box
            return {};
        }
    }
    if (!failed) {
        hiddenName_.clear();
        Unrecord();
    }
    return failed;
}

Failure NewFile::LinkUnderFreeName(const std::string& prefix, std::string& named) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        named = RandomName(prefix);
        const Failure failed = Link(named);
        if (failed.error() != EEXIST)
            return failed;
    }
    return Failure(EEXIST);
}

Failure NewFile::Replace(const std::string& path) {
    if (hiddenName_.empty()) {
        std::string named;
        if (const Failure failed = LinkUnderFreeName(folder_ + "/" + kHiddenPrefix, named))
            return failed;
        hiddenName_ = named;  // removed again unless the rename below takes it
    }
    const Failure failed = Retrying([&] { return ::rename(hiddenName_.c_str(), path.c_str()); });
    if (!failed) {
        hiddenName_.clear();
        Unrecord();
    }
    return failed;
}

}  // namespace framework::save
