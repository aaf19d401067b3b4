#include "FileIdentity.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace framework::save {
namespace {

// The names of a file's extended attributes, each ended by a zero byte. A file system without
// them has none.
Result AttributeNames(int fd, std::vector<char>& names) {
    for (;;) {
        ssize_t size = 0;
        if (const Result result = Retrying([&] { return size = ::flistxattr(fd, nullptr, 0); });
            !result.ok()) {
            names.clear();
            return result.error() == ENOTSUP ? Result() : result;
        }
        names.resize(static_cast<size_t>(size));
        ssize_t got = 0;
        const Result result =
            Retrying([&] { return got = ::flistxattr(fd, names.data(), names.size()); });
        if (result.ok()) {
            names.resize(static_cast<size_t>(got));
            return {};
        }
        if (result.error() != ERANGE)  // ERANGE: the list grew meanwhile
            return result;
    }
}

bool HasName(const std::vector<char>& names, const char* name) {
    for (const char* n = names.data(); n < names.data() + names.size(); n += strlen(n) + 1) {
        if (std::strcmp(n, name) == 0)
            return true;
    }
    return false;
}

Result CopyAttribute(int from, int to, const char* name, std::vector<char>& value) {
    ssize_t size = 0;
    if (const Result result = Retrying([&] { return size = ::fgetxattr(from, name, nullptr, 0); });
        !result.ok())
        return result;
    value.resize(static_cast<size_t>(size));
    ssize_t got = 0;
    if (const Result result =
            Retrying([&] { return got = ::fgetxattr(from, name, value.data(), value.size()); });
        !result.ok())
        return result;
    return Retrying(
        [&] { return ::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0); });
}

// Gives `to` exactly the extended attributes of `from`.
Result CopyAttributes(int from, int to) {
    std::vector<char> names;
    std::vector<char> own;
    if (const Result result = AttributeNames(from, names); !result.ok())
        return result;
    if (const Result result = AttributeNames(to, own); !result.ok())
        return result;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + names.size();
         name += strlen(name) + 1) {
        if (const Result result = CopyAttribute(from, to, name, value); !result.ok())
            return result;
    }
    // The folder's default ACL may have given the new file one the old file hasn't.
    for (const char* name = own.data(); name < own.data() + own.size(); name += strlen(name) + 1) {
        if (HasName(names, name))
            continue;
        if (const Result result = Retrying([&] { return ::fremovexattr(to, name); }); !result.ok())
            return result;
    }
    return {};
}

Result Stat(int fd, struct stat& st) {
    return Retrying([&] { return ::fstat(fd, &st); });
}

}  // namespace

Result TakeIdentity(int from, const struct stat& old, int to) {
    struct stat made {};
    if (const Result result = Stat(to, made); !result.ok())
        return result;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (const Result result = Retrying([&] { return ::fchown(to, old.st_uid, old.st_gid); });
            !result.ok())
            return result;
    }
    // After the owner, which clears the set-id bits; before the ACL, which sets the group bits.
    if (const Result result = Retrying([&] { return ::fchmod(to, old.st_mode & 07777); });
        !result.ok())
        return result;
    if (const Result result = CopyAttributes(from, to); !result.ok())
        return result;
    // The system drops a set-group-id bit the user may not set without a word.
    if (const Result result = Stat(to, made); !result.ok())
        return result;
    const bool same = made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
                      (made.st_mode & 07777) == (old.st_mode & 07777);
    return same ? Result() : Result(EPERM);
}

}  // namespace framework::save
