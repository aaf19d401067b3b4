// Real files for the tests: bytes written exactly, folders made on the way, and a current
// directory moved into a temporary folder and back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "Files.h"

namespace testfiles {

// Writes `bytes` to `path` (relative to the current directory or absolute), making the folders
// before its last part. A failure fails the test.
inline void Write(const std::string& path, std::string_view bytes) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.c_str());
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    QCOMPARE(written, static_cast<ssize_t>(bytes.size()));
}

// What `work` returns when run in a child process, as the unprivileged user "nobody" when
// `asNobody`, else as the test's own user.
inline std::string InChild(const std::function<std::string()>& work, bool asNobody) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result = "can't become nobody";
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
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

inline std::string AsNobody(const std::function<std::string()>& work) {
    return InChild(work, true);
}

inline std::string Bytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Removes `path` and everything in it by their bytes: names that aren't text in the locale's
// character set (Windows-1251 bytes under UTF-8) are beyond QTemporaryDir's own removal.
inline void RemoveTree(const std::string& path) {
    const auto remove = [](const char* name, const struct stat*, int, FTW*) {
        ::remove(name);
        return 0;
    };
    ::nftw(path.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS);
}

// A temporary folder that is the current directory for the fixture's lifetime, removed with
// all it holds.
class CurrentFolder {
public:
    CurrentFolder() : previous_(framework::CurrentDirectory()) {
        if (folder_.isValid())
            entered_ = ::chdir(folder_.path().toLocal8Bit().constData()) == 0;
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder() {
        if (::chdir(previous_.c_str()) != 0)
            qWarning("can't return to %s", previous_.c_str());
        if (folder_.isValid())
            RemoveTree(folder_.path().toStdString());
    }
    bool entered() const { return entered_; }
    // The folder as the system reports it once current.
    std::string path() const { return framework::CurrentDirectory(); }

private:
    std::string previous_;
    QTemporaryDir folder_;
    bool entered_ = false;
};

}  // namespace testfiles

// Rows of byte strings: list entries, expected lines.
using ByteLines = QList<QByteArray>;
