/*
 * Symbolic links in a cache folder remember which hidden files exist. Recording adds a link named
 * by process number and random suffix, pointing at the file's absolute path. Sweeping passes over
 * links of running processes or other folders, and removes a file before its record, so that a
 * failed removal can be tried again later.
 */
#include "HiddenSaveFiles.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "CleanUp.h"
#include "Files.h"
#include "SaveCalls.h"
#include "SaveCopies.h"

namespace framework::save {
namespace {

// Whether the process `pid` still runs, and so may still be saving.
bool Runs(pid_t pid) {
    // Signal 0 only probes, and EPERM still proves that the process exists. This process's own
    // number counts as gone, so a record left under a reused number can be swept.
    return pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

std::string HiddenFilesRecords() {
    return SaveCopiesFolder() + "-saves";
}

std::string RecordHiddenFile(const std::string& hidden) {
    if (!MakeCacheFolder(HiddenFilesRecords()).ok())
        return {};
    const std::string file = AbsolutePath(hidden);
    const std::string prefix = HiddenFilesRecords() + "/" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string record = RandomName(prefix);
        const Result result = Retrying([&] { return ::symlink(file.c_str(), record.c_str()); });
        if (result.ok())
            return record;
        if (result.error() != EEXIST)
            return {};
    }
    return {};
}

void SweepHiddenFiles(const std::string& folder, Leftovers& left) {
    const std::string records = HiddenFilesRecords();
    const std::string here = AbsolutePath(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(records.c_str()), ::closedir);
    if (!dir)
        return;  // no records, or none that can be read: nothing is removed on a guess
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    dir.reset();
    for (const std::string& name : names) {
        const std::string record = records + "/" + name;
        // The number ends at the dash: "4321-x" gives 4321. A name without a number gives 0, which
        // kill(0, 0) reports as running, so it is skipped.
        if (Runs(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10))))
            continue;
        const std::string hidden = FileOfRecord(record);
        if (hidden.empty() || FolderOf(hidden) != here)
            continue;
        // Only the program's own hidden name, and only a plain file with no other name.
        struct stat st {};
        const bool ours = NameOf(hidden).starts_with(kHiddenPrefix) &&
                          ::lstat(hidden.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          st.st_nlink == 1;
        // A record whose file is missing or fails these checks goes alone, the file untouched.
        if (!ours || RemoveFile(hidden, left))
            RemoveFile(record, left);
    }
}

}  // namespace framework::save
