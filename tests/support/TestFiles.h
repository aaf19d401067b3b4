// Real files for the tests: temporary folders that go with everything in them, bytes written
// and read exactly, a current directory moved for one scope.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>

#include "Errors.h"

namespace testsupport {

inline QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string Bytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
inline std::string Path(const QString& path) {
    return path.toStdString();
}

// A new folder in the system's temporary folder, removed with all it holds when the object
// goes: entries whose names aren't UTF-8 and entries without permissions included, which
// QTemporaryDir leaves behind.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    bool isValid() const { return !path_.empty(); }
    QString path() const { return QString::fromStdString(path_); }
    QString filePath(const QString& name) const { return path() + '/' + name; }

private:
    std::string path_;
};

// Removes `path` and everything under it, whatever the names and permissions.
void RemoveTree(const std::string& path);

// Writes `bytes` to `path` (relative to the current directory or absolute), making the folders
// before its last part. A failure fails the test.
void Write(const std::string& path, std::string_view bytes);
// Writes `bytes` to `path`; false when it can't.
bool WriteFile(const std::string& path, std::string_view bytes);
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    return WriteFile(Path(path), std::string_view(bytes.constData(), size_t(bytes.size())));
}
// A file's bytes; empty when it can't be read.
std::string ReadBytes(const std::string& path);
// A file's bytes, or a null array when it can't be read.
QByteArray ReadFile(const QString& path);

// What `work` returns when run in a child process, as the unprivileged user "nobody" when
// `asNobody`, else as the test's own user.
std::string InChild(const std::function<std::string()>& work, bool asNobody);
inline std::string AsNobody(const std::function<std::string()>& work) {
    return InChild(work, true);
}

// Names of a folder's entries but "." and "..".
QStringList Entries(const QString& folder);
inline QStringList Entries(const std::string& folder) {
    return Entries(QString::fromStdString(folder));
}

// Makes `directory` current for one scope, as the program's start-up folder.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& directory);
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;
    ~CurrentDirectoryScope();
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

// A temporary folder that is the current directory for the fixture's lifetime.
class CurrentFolder {
public:
    CurrentFolder() : scope_(folder_.isValid() ? Path(folder_.path()) : std::string()) {}
    bool entered() const { return folder_.isValid() && scope_.ok(); }
    // The folder as the system reports it once current.
    std::string path() const;

private:
    TemporaryFolder folder_;
    CurrentDirectoryScope scope_;
};

// The message of the framework error that `action` raises; empty when it raises none.
template <class Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const framework::Exception& error) {
        return error.Message();
    }
    return {};
}

}  // namespace testsupport

// Rows of byte strings: list entries, expected lines.
using ByteLines = QList<QByteArray>;
