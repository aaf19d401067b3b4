#include "FileIdentity.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace framework::save {
namespace {

// The names of a file's extended attributes, each ended by a zero byte. A file system without
// them has none.
Failure AttributeNames(int fd, std::vector<char>& names) {
    for (;;) {
        ssize_t size = 0;
        if (const Failure failed = Retrying([&] { return size = ::flistxattr(fd, nullptr, 0); })) {
            names.clear();
            return failed.error() == ENOTSUP ? Failure() : failed;
        }
        names.resize(static_cast<size_t>(size));
        ssize_t got = 0;
        const Failure failed =
            Retrying([&] { return got = ::flistxattr(fd, names.data(), names.size()); });
        if (!failed) {
            names.resize(static_cast<size_t>(got));
            return {};
        }
        if (failed.error() != ERANGE)  // ERANGE: the list grew meanwhile
            return failed;
    }
}

bool HasName(const std::vector<char>& names, const char* name) {
    for (const char* n = names.data(); n < names.data() + names.size(); n += strlen(n) + 1) {
        if (std::strcmp(n, name) == 0)
            return true;
    }
    return false;
}

Failure CopyAttribute(int from, int to, const char* name, std::vector<char>& value) {
    ssize_t size = 0;
    if (const Failure failed = Retrying([&] { return size = ::fgetxattr(from, name, nullptr, 0); }))
        return failed;
    value.resize(static_cast<size_t>(size));
    ssize_t got = 0;
    if (const Failure failed =
            Retrying([&] { return got = ::fgetxattr(from, name, value.data(), value.size()); }))
        return failed;
    return Retrying(
        [&] { return ::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0); });
}

// Gives `to` exactly the extended attributes of `from`.
Failure CopyAttributes(int from, int to) {
    std::vector<char> names;
    std::vector<char> own;
    if (const Failure failed = AttributeNames(from, names))
        return failed;
    if (const Failure failed = AttributeNames(to, own))
        return failed;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + names.size();
         name += strlen(name) + 1) {
        if (const Failure failed = CopyAttribute(from, to, name, value))
            return failed;
    }
    // The folder's default ACL may have given the new file one the old file hasn't.
    for (const char* name = own.data(); name < own.data() + own.size(); name += strlen(name) + 1) {
        if (HasName(names, name))
            continue;
        if (const Failure failed = Retrying([&] { return ::fremovexattr(to, name); }))
            return failed;
    }
    return {};
}

Failure Stat(int fd, struct stat& st) {
    return Retrying([&] { return ::fstat(fd, &st); });
}

}  // namespace

Failure TakeIdentity(int from, const struct stat& old, int to) {
    struct stat made {};
    if (const Failure failed = Stat(to, made))
        return failed;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (const Failure failed = Retrying([&] { return ::fchown(to, old.st_uid, old.st_gid); }))
            return failed;
    }
    // After the owner, which clears the set-id bits; before the ACL, which sets the group bits.
    if (const Failure failed = Retrying([&] { return ::fchmod(to, old.st_mode & 07777); }))
        return failed;
    if (const Failure failed = CopyAttributes(from, to))
        return failed;
    // The system drops a set-group-id bit the user may not set without a word.
    if (const Failure failed = Stat(to, made))
        return failed;
    const bool same = made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
                      (made.st_mode & 07777) == (old.st_mode & 07777);
    return same ? Failure() : Failure(EPERM);
}

}  // namespace framework::save
