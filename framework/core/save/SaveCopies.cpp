#include "SaveCopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CleanUp.h"
#include "Descriptor.h"
#include "Files.h"

namespace framework {

std::string SaveCopiesFolder() {
    // A relative $XDG_CACHE_HOME is to be ignored.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/tagpad";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] ? home : "";
    if (base.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            base = found->pw_dir;
        }
    }
    return base + "/.cache/tagpad";
}

namespace save {
namespace {

constexpr time_t kFailedCopyDays = 30;

// Makes `folder` for the user alone; made tells whether it was missing.
Result MakeFolder(const std::string& folder, bool& made) {
    made = false;
    const Result result = Retrying([&] { return ::mkdir(folder.c_str(), 0700); });
    if (result.error() == EEXIST)
        return {};
    if (!result.ok())
        return result;
    made = true;
    // The umask may have taken more than the others' bits.
    if (const Result mode = Retrying([&] { return ::chmod(folder.c_str(), 0700); }); !mode.ok())
        return mode;
    return SyncFolder(FolderOf(folder));
}

// Whether the file at `path` holds exactly the bytes of `copy`; false when it can't be read.
bool HoldsTheCopy(const std::string& path, int copy, off_t size) {
    int opened = -1;
    if (!Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, opened).ok())
        return false;
    const Descriptor file(opened);
    struct stat st {};
    if (!Retrying([&] { return ::fstat(file.get(), &st); }).ok() || !S_ISREG(st.st_mode) ||
        st.st_size != size) {
        return false;
    }
    std::vector<char> ours(1 << 16);
    std::vector<char> theirs(ours.size());
    for (off_t at = 0; at < size;) {
        ssize_t got = 0;
        ssize_t other = 0;
        if (!Retrying([&] { return got = ::pread(copy, ours.data(), ours.size(), at); }).ok() ||
            !Retrying([&] {
                 return other = ::pread(file.get(), theirs.data(), static_cast<size_t>(got), at);
             }).ok() ||
            got == 0 || other != got ||
            std::memcmp(ours.data(), theirs.data(), static_cast<size_t>(got)) != 0) {
            return false;
        }
        at += got;
    }
    return true;
}

// Whether the copy is of a failed save made more than 30 days ago: its file is gone, or holds
// the copy's bytes again.
bool IsOldFailedCopy(const std::string& copy, const std::string& file) {
    int opened = -1;
    if (!Open(copy, O_RDONLY | O_NOCTTY | O_CLOEXEC, opened).ok())
        return false;
    const Descriptor fd(opened);
    struct stat st {};
    if (!Retrying([&] { return ::fstat(fd.get(), &st); }).ok() ||
        st.st_mtime > ::time(nullptr) - kFailedCopyDays * 24 * 60 * 60) {
        return false;
    }
    // Only a regular file is opened: opening a device may do something.
    struct stat there {};
    if (::lstat(file.c_str(), &there) != 0)
        return errno == ENOENT;
    return S_ISREG(there.st_mode) && HoldsTheCopy(file, fd.get(), st.st_size);
}

// The entries of the copies' folder: false with the folder named when it can't be read.
bool ListFolder(const std::string& folder, std::vector<std::string>& names, Leftovers& left) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir && errno != ENOENT && errno != ENOTDIR)
        dir.reset(::opendir(folder.c_str()));  // tried twice, as every clean-up
    if (!dir) {
        if (errno != ENOENT && errno != ENOTDIR)
            left.NoteUnread(folder, Result::Last());
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0) {
        left.NoteUnread(folder, Result::Last());
        return false;
    }
    return true;
}

// Removes the records in `records` whose copies in `copies` are gone.
bool RemoveStrayRecords(const std::string& copies, const std::string& records, Leftovers& left) {
    std::vector<std::string> names;
    if (!ListFolder(records, names, left))
        return false;
    bool removed = false;
    for (const std::string& name : names) {
        struct stat copy {};
        const std::string ofCopy = copies + "/" + name;
        bool gone = false;
        if (::lstat(ofCopy.c_str(), &copy) != 0 && errno == ENOENT)
            RemoveFile(records + "/" + name, left, &gone);
        removed = removed || gone;
    }
    return removed;
}

// Removes each copy (with its record) for which `goes` says so, given the copy's path and the
// file its record names (empty for none), and every stray record; then syncs the folders.
void RemoveCopies(Leftovers& left,
                  const std::function<bool(const std::string&, const std::string&)>& goes) {
    // Once for all entries: the folders come from the environment, or the user database.
    const std::string folder = SaveCopiesFolder();
    const std::string records = RecordsFolder();
    std::vector<std::string> names;
    if (!ListFolder(folder, names, left))
        return;
    bool removed = false;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const std::string record = records + "/" + name;
        if (!goes(path, FileOfRecord(record)))
            continue;
        // The record first: a copy without one is of a completed save, should this stop here.
        // Only what was there needs its folder synced (a copy of an earlier version of the
        // program has no record, nor maybe a records' folder).
        bool recordGone = false;
        bool copyGone = false;
        RemoveFile(record, left, &recordGone);
        RemoveFile(path, left, &copyGone);
        removed = removed || recordGone || copyGone;
    }
    removed = RemoveStrayRecords(folder, records, left) || removed;
    if (removed)
        SyncCopiesFolders(left);
}

}  // namespace

}  // namespace save

namespace save {

std::string CopyOfCutSave(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return {};  // the open says what is wrong
    const std::string folder = SaveCopiesFolder();
    const std::string records = RecordsFolder();
    std::vector<std::string> names;
    Leftovers unread;  // a folder that can't be read tells nothing here
    if (!ListFolder(folder, names, unread))
        return {};
    std::string oldest;
    time_t made = 0;
    for (const std::string& name : names) {
        const std::string named = FileOfRecord(records + "/" + name);
        struct stat of {};
        if (named.empty() || ::stat(named.c_str(), &of) != 0 || of.st_dev != file.st_dev ||
            of.st_ino != file.st_ino) {
            continue;
        }
        const std::string copy = folder + "/" + name;
        int opened = -1;
        if (!Open(copy, O_RDONLY | O_NOCTTY | O_CLOEXEC, opened).ok())
            continue;
        const Descriptor fd(opened);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || HoldsTheCopy(path, fd.get(), st.st_size))
            continue;  // its old bytes were put back
        if (oldest.empty() || st.st_mtime < made) {
            oldest = copy;
            made = st.st_mtime;
        }
    }
    return oldest;
}

Result MakeCacheFolder(const std::string& folder) {
    bool made = false;
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        if (const Result result = MakeFolder(folder.substr(0, slash), made); !result.ok())
            return result;
    }
    return MakeFolder(folder, made);
}

Result MakeCopiesFolder(std::string& folder) {
    folder = SaveCopiesFolder();
    if (const Result result = MakeCacheFolder(folder); !result.ok())
        return result;
    bool made = false;
    return MakeFolder(RecordsFolder(), made);
}

std::string RecordsFolder() {
    return SaveCopiesFolder() + "-records";
}

std::string RecordOf(const std::string& copy) {
    return RecordsFolder() + "/" + NameOf(copy);
}

void SyncCopiesFolders(Leftovers& left) {
    for (const std::string& folder : {SaveCopiesFolder(), RecordsFolder()})
        SyncAfterRemoval(folder, left);
}

void SweepCopies(Leftovers& left) {
    RemoveCopies(left, [](const std::string& copy, const std::string& file) {
        return file.empty() || IsOldFailedCopy(copy, file);
    });
}

void RemoveCopiesOf(const std::string& path, Leftovers& left) {
    const std::string file = AbsolutePath(path);
    // By its name, or by any other name of the same file, as a save in place keeps the file.
    std::optional<struct stat> saved;
    RemoveCopies(left, [&](const std::string&, const std::string& of) {
        if (of == file)
            return true;
        if (of.empty())
            return false;
        if (!saved) {
            saved.emplace();
            if (::stat(path.c_str(), &*saved) != 0)
                saved->st_ino = 0;
        }
        struct stat other {};
        return saved->st_ino != 0 && ::stat(of.c_str(), &other) == 0 &&
               other.st_dev == saved->st_dev && other.st_ino == saved->st_ino;
    });
}

}  // namespace save
}  // namespace framework
