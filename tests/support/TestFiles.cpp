/*
 * Gives tests real files and folders, a scoped current directory and work run in a forked child.
 * Failures come back as values: an invalid folder, false, or empty bytes where the reader throws a
 * framework exception; Write alone turns one into a test failure. Cleanup rests on destructors: a
 * CurrentFolder's scope goes before its folder, so the process has left the directory when
 * RemoveTree runs.
 */
#include "TestFiles.h"
#include "FileBytes.h"

#include <QDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Files.h"

namespace testsupport {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = Path(QDir::tempPath()) + "/tagpad-test-XXXXXX";
    // mkdtemp puts the real name into the pattern itself; when it fails, path_ stays empty and the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    if (isValid())
        RemoveTree(path_);
}

void RemoveTree(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // A folder a test made unreadable or unwritable has to be opened up before it is emptied.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // A folder is opened up when the iterator stands on it, before the increment that enters it.
    // Symbolic links are passed over, since a permission change would follow them to targets
    // outside the tree.
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
    if (fs::exists(fs::symlink_status(path, ignored)))
        qWarning("can't remove the temporary folder %s", path.c_str());
}

void Write(const std::string& path, std::string_view bytes) {
    // The search starts after a leading slash: "/a/b/c.txt" makes "/a", then "/a/b". Results of
    // mkdir are ignored because existing folders fail too; a folder truly missing makes WriteFile
    // fail.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    QVERIFY2(WriteFile(path, bytes), path.c_str());
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && written;
}

std::string ReadBytes(const std::string& path) {
    try {
        return testsupport::ReadFileBytes(path);
    } catch (const framework::Exception&) {
        return {};
    }
}

QByteArray ReadFile(const QString& path) {
    try {
        return Bytes(testsupport::ReadFileBytes(Path(path)));
    } catch (const framework::Exception&) {
        return QByteArray();
    }
}

std::string InChild(const std::function<std::string()>& work, bool asNobody) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result = "can't become nobody";
        // Groups are given up before the user, as setuid takes away the right to change them.
        if (!asNobody ||
            (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            result = work();
        }
        const ssize_t written = ::write(pipeEnds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buffer[512];
    // Reads to the end before waiting: a child whose result overfills the pipe would otherwise
    // block in write while the parent waits for it.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::string& directory)
    : previous_(framework::CurrentDirectory()) {
    // An empty name, which CurrentFolder passes when its folder is invalid, leaves ok_ false, and
    // the destructor then stays put.
    ok_ = !directory.empty() && ::chdir(directory.c_str()) == 0;
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    if (ok_ && ::chdir(previous_.c_str()) != 0)
        qWarning("can't return to %s", previous_.c_str());
}

std::string CurrentFolder::path() const {
    return framework::CurrentDirectory();
}

}  // namespace testsupport
