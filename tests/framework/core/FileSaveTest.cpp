// The save on real file systems: each kind of file keeps its inode links, owner, group, mode
// and extended attributes with the new bytes, or its old bytes when the save fails, and nothing
// is left beside it or in the cache folder; a killed save leaves the file entirely old or
// entirely new (or, written in place, its old bytes complete in the cache folder); a pipe that
// nobody reads fails at once.
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <QStandardPaths>

#include "Errors.h"
#include "FileBytes.h"
#include "FileSave.h"
#include "Files.h"
#include "SaveCopies.h"
#include "TestFiles.h"

namespace {

using testsupport::Entries;

const std::string kOld = "<p>the old page, which must survive</p>\r\n";
const std::string kNew = "<html>\r\n<p>the new page, longer than the old one</p>\r\n</html>\r\n";
const std::string kShorter = "<p>new</p>\r\n";
constexpr uid_t kOtherUser = 4322;  // a user and a group of nobody's, chosen by number
constexpr gid_t kOtherGroup = 4321;
constexpr uid_t kNobody = 65534;

// Everything a save must keep of a file, but its bytes.
struct Identity {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
};

Identity IdentityOf(const std::string& path) {
    Identity identity;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return identity;
    identity = {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, st.st_mode & 07777, {}};
    std::vector<char> names(65536);
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        std::vector<char> value(65536);
        const ssize_t got = ::getxattr(path.c_str(), &names[at], value.data(), value.size());
        identity.attributes[&names[at]] = std::string(value.data(), got < 0 ? 0 : got);
    }
    return identity;
}

std::string Read(const std::string& path) {
    try {
        return testsupport::ReadFileBytes(path);
    } catch (const framework::Exception& error) {
        return "unreadable: " + error.Message();
    }
}

// The save's error, empty when it succeeds.
std::string SaveError(const std::string& path, const std::string& bytes) {
    try {
        framework::WriteFileReplacing(path, bytes);
        return {};
    } catch (const framework::Exception& error) {
        return error.Message();
    }
}

// Runs `undo` when it goes out of scope.
class Undo {
public:
    explicit Undo(std::function<void()> undo) : undo_(std::move(undo)) {}
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo() { undo_(); }

private:
    std::function<void()> undo_;
};

// An access ACL in the kernel's format: the owner rw, user kOtherUser r, the group r, mask rw,
// others r.
std::string AccessAcl() {
    std::string acl;
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            acl += char((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // version
    const struct {
        uint16_t tag, permissions;
        uint32_t id;
    } entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, kOtherUser}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return acl;
}

}  // namespace

class FileSaveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_MESSAGES, "C"); }

    void init() {
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        cache_ = std::make_unique<testsupport::TemporaryFolder>();
        QVERIFY(folder_->isValid() && cache_->isValid());
        dir_ = folder_->path().toStdString() + "/work";
        QCOMPARE(::mkdir(dir_.c_str(), 0755), 0);
        // The user "nobody" must reach both.
        QCOMPARE(::chmod(folder_->path().toLocal8Bit().constData(), 0755), 0);
        QCOMPARE(::chmod(cache_->path().toLocal8Bit().constData(), 0777), 0);
        QCOMPARE(::setenv("XDG_CACHE_HOME", cache_->path().toLocal8Bit().constData(), 1), 0);
        copies_ = framework::SaveCopiesFolder();
        others_.clear();
        skip_.clear();
    }
    void cleanup() {
        undo_.clear();  // mounts first, then the folders
        folder_.reset();
        cache_.reset();
    }

    void keepsWhatTheFileIs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("asNobody");  // when the test runs as root
        QTest::newRow("own file") << "own" << false << false;
        QTest::newRow("own file, shorter text") << "own-shorter" << false << false;
        QTest::newRow("symbolic link to the file") << "symlink" << false << false;
        QTest::newRow("hard link") << "hard-link" << true << false;
        QTest::newRow("hard link, shorter text") << "hard-link-shorter" << true << false;
        QTest::newRow("user attribute and ACL") << "attributes" << false << false;
        QTest::newRow("another group, set by root") << "group" << false << false;
        QTest::newRow("another group, not the user's") << "group" << true << true;
        QTest::newRow("read-only folder, writable file") << "read-only-folder" << true << true;
        QTest::newRow("sticky folder, another user's 0666 file") << "sticky" << true << true;
        QTest::newRow("attribute the user can't set") << "security-attribute" << true << true;
        QTest::newRow("file bind-mounted over the name") << "bind-mount" << true << false;
        QTest::newRow("tmpfs, own file") << "tmpfs" << false << false;
        QTest::newRow("tmpfs, hard link") << "tmpfs-hard-link" << true << false;
    }
    void keepsWhatTheFileIs() {
        QFETCH(QString, kind);
        QFETCH(bool, inPlace);
        QFETCH(bool, asNobody);
        asNobody = asNobody && ::geteuid() == 0;
        Prepare(kind.toStdString(), asNobody);
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        if (QTest::currentTestFailed())
            return;
        const std::string target = target_;
        const std::string bytes = kind.endsWith("-shorter") ? kShorter : kNew;
        const Identity before = IdentityOf(target);
        const QStringList entries = Entries(FolderOf(target));

        QCOMPARE(testsupport::InChild([&] { return SaveError(target, bytes); }, asNobody),
                 std::string());

        QCOMPARE(Read(target), bytes);
        const Identity after = IdentityOf(target);
        QCOMPARE(after.inode == before.inode, inPlace);  // the way taken
        QCOMPARE(after.links, before.links);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
        QCOMPARE(QString::number(after.mode, 8), QString::number(before.mode, 8));
        QCOMPARE(after.attributes, before.attributes);
        for (const auto& other : others_)
            QCOMPARE(Read(other), bytes);
        QCOMPARE(Entries(FolderOf(target)), entries);
        QCOMPARE(Entries(copies_), QStringList());
        struct stat link {};
        QCOMPARE(::lstat(target.c_str(), &link), 0);
        QCOMPARE(S_ISLNK(link.st_mode), kind == "symlink");  // the link still names the file
    }

    void newFileGetsTheCreatedMode() {
        const std::string target = dir_ + "/new.html";
        const mode_t mask = ::umask(027);
        const Undo restore([mask] { ::umask(mask); });
        QCOMPARE(SaveError(target, kNew), std::string());
        QCOMPARE(Read(target), kNew);
        QCOMPARE(QString::number(IdentityOf(target).mode, 8), QString("640"));
        QCOMPARE(Entries(dir_), QStringList{"new.html"});
    }

    void failsKeepingTheOldBytes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");  // "$" stands for the target's path
        QTest::newRow("full tmpfs, own file") << "full-tmpfs"
                                              << "Stream write error";
        QTest::newRow("full tmpfs, hard link: the reservation fails") << "full-tmpfs-hard-link"
                                                                      << "Stream write error";
        QTest::newRow("file-size limit, hard link") << "size-limit-hard-link"
                                                    << "Stream write error";
        QTest::newRow("no copy of the old bytes can be made")
            << "no-cache"
            << "Cannot create file \"$copy\". Not a directory";
        QTest::newRow("a write that fails midway, old bytes put back") << "no-reservation"
                                                                       << "Stream write error";
    }
    void failsKeepingTheOldBytes() {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        std::string bytes = kNew;
        PrepareFailure(kind.toStdString(), bytes);
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        if (QTest::currentTestFailed())
            return;
        const std::string target = target_;
        const Identity before = IdentityOf(target);
        const QStringList entries = Entries(FolderOf(target));
        const std::string expected =
            error.replace("$copy", QString::fromStdString(copies_ + "/page.html")).toStdString();

        QCOMPARE(testsupport::InChild(
                     [&] {
                         if (kind.startsWith("size-limit")) {
                             const rlimit limit{1024, 1024};
                             ::setrlimit(RLIMIT_FSIZE, &limit);
                             ::signal(SIGXFSZ, SIG_IGN);
                         }
                         return SaveError(target, bytes);
                     },
                     false),
                 expected);

        QCOMPARE(Read(target), kOld);
        const Identity after = IdentityOf(target);
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.links, before.links);
        QCOMPARE(Entries(FolderOf(target)), entries);
        QCOMPARE(Entries(copies_), QStringList());
    }

    void newFileInAFolderThatTakesNone() {
        QCOMPARE(::chown(dir_.c_str(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(dir_.c_str(), 0555), 0);
        const std::string target = dir_ + "/new.html";
        QCOMPARE(testsupport::InChild([&] { return SaveError(target, kNew); }, ::geteuid() == 0),
                 "Cannot create file \"" + target + "\". Permission denied");
        QCOMPARE(Entries(dir_), QStringList());
    }

    // A pipe that nobody reads fails at once instead of waiting for a reader; one that is read
    // gets every byte.
    void pipes() {
        const std::string fifo = dir_ + "/page.html";
        QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string error = SaveError(fifo, kNew);
            ::_exit(::write(ends[1], error.data(), error.size()) >= 0 ? 0 : 1);
        }
        ::close(ends[1]);
        const Undo reap([&] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(ends[0]);
        });
        bool exited = false;
        const auto reaped = [&] {
            return exited = exited || ::waitpid(child, nullptr, WNOHANG) == child;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reaped(), 10000);
        char error[512] = {};
        QVERIFY(::read(ends[0], error, sizeof error - 1) > 0);
        QCOMPARE(std::string(error),
                 "Cannot create file \"" + fifo + "\". " + framework::SystemErrorText(ENXIO));

        const std::string large(1 << 20, 'p');  // more than the pipe holds at once
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        // A writer of the test's own keeps the reader from seeing the end before the save
        // begins.
        const int keeper = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        QVERIFY(keeper >= 0);
        QCOMPARE(::fcntl(reader, F_SETFL, 0), 0);
        std::string got;
        std::thread drain([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) != 0;) {
                if (n > 0)
                    got.append(buffer, static_cast<size_t>(n));
                else if (errno != EINTR)
                    break;
            }
        });
        const std::string saved = SaveError(fifo, large);
        ::close(keeper);
        drain.join();
        ::close(reader);
        QCOMPARE(saved, std::string());
        QVERIFY(got == large);
    }

    // A reader that leaves in the middle of the save ends it with the write error, not the
    // program with the pipe's signal.
    void pipeReaderLeaves() {
        const std::string fifo = dir_ + "/page.html";
        QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
        int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        std::string error = "not saved";
        std::thread save([&] { error = SaveError(fifo, std::string(1 << 20, 'p')); });
        const Undo end([&] {
            if (reader >= 0)
                ::close(reader);
            if (save.joinable())
                save.join();
        });
        const auto buffered = [reader] {
            int bytes = 0;
            return ::ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : 0;
        };
        // The save has filled the pipe and waits for the reader to take more.
        QTRY_VERIFY_WITH_TIMEOUT(buffered() >= ::fcntl(reader, F_GETPIPE_SZ), 10000);
        ::close(std::exchange(reader, -1));
        save.join();
        QCOMPARE(QString::fromStdString(error), QString("Stream write error"));
    }

    // A save killed at random moments leaves only the file, entirely old or entirely new; one
    // written in place, when it is neither, has its old bytes complete in the cache folder. The
    // only other thing a kill may leave is a renaming save's complete new file under its hidden
    // name, killed between giving it that name and renaming it over the old one.
    void killedSaveLeavesNothing_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced by a rename") << false;
        QTest::newRow("written in place") << true;
    }
    void killedSaveLeavesNothing() {
        QFETCH(bool, inPlace);
        constexpr size_t kOldSize = 60'000'000;
        constexpr size_t kNewSize = 80'000'000;
        constexpr int kKills = 12;
        const std::string target = dir_ + "/page.html";
        const std::string other = dir_ + "/other-name.html";
        const auto reset = [&] {
            testsupport::Write(target, std::string(kOldSize, 'o'));
            if (inPlace && ::access(other.c_str(), F_OK) != 0)
                QCOMPARE(::link(target.c_str(), other.c_str()), 0);
        };
        const auto save = [&] {
            const pid_t child = ::fork();
            if (child == 0) {
                framework::WriteFileReplacing(target, std::string(kNewSize, 'n'));
                ::_exit(0);
            }
            return child;
        };
        const QStringList entries =
            inPlace ? QStringList{"other-name.html", "page.html"} : QStringList{"page.html"};

        reset();
        const auto start = std::chrono::steady_clock::now();
        int status = -1;
        ::waitpid(save(), &status, 0);
        const auto whole = std::chrono::steady_clock::now() - start;
        QCOMPARE(status, 0);
        QCOMPARE(Read(target).size(), kNewSize);

        const unsigned seed = std::random_device()();
        qInfo("kill moments from seed %u over %lld ms", seed,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()));
        std::mt19937 random(seed);
        std::uniform_int_distribution<long long> moment(0, whole.count());
        int mixed = 0;
        int betweenLinkAndRename = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            reset();
            QCOMPARE(QDir(QString::fromStdString(copies_)).removeRecursively(), true);
            const pid_t child = save();
            std::this_thread::sleep_for(std::chrono::steady_clock::duration(moment(random)));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);

            // The one moment no save can close, as Linux can't link a file over an existing
            // name: the new file complete under its hidden name, not yet renamed over the old.
            QStringList left = Entries(dir_);
            for (const QString& name : QStringList(left)) {
                if (!name.startsWith(QStringLiteral(".tagpad-save-")))
                    continue;
                const std::string hidden = dir_ + "/" + name.toStdString();
                QVERIFY2(!inPlace, "a save in place left a hidden file");
                QVERIFY(Read(hidden) == std::string(kNewSize, 'n'));
                QVERIFY(Read(target) == std::string(kOldSize, 'o'));
                QCOMPARE(::unlink(hidden.c_str()), 0);
                left.removeOne(name);
                ++betweenLinkAndRename;
            }
            QVERIFY2(left == entries, qPrintable(left.join(", ")));
            const std::string bytes = Read(target);
            const bool oldOrNew =
                bytes == std::string(kOldSize, 'o') || bytes == std::string(kNewSize, 'n');
            // Any copy in the cache folder holds the old bytes complete.
            bool recoverable = false;
            for (const QString& copy : Entries(copies_)) {
                QVERIFY(Read(copies_ + "/" + copy.toStdString()) == std::string(kOldSize, 'o'));
                recoverable = true;
            }
            if (!oldOrNew) {
                ++mixed;
                QVERIFY2(inPlace, "a rename left the file neither old nor new");
                QVERIFY2(recoverable, "a mixed file without its old bytes in the cache folder");
            }
        }
        qInfo("%d of %d kills left a mixed file, %d a complete new file under its hidden name",
              mixed, kKills, betweenLinkAndRename);
    }

    // On a file system without unnamed files, renames that keep a name and hard links (a FUSE
    // one of the test's own, as sshfs and many others are): a new file is saved, with the mode
    // creating it gives, and so is an existing one, and nothing is left beside them.
    void onAFileSystemWithoutLinks() {
        const std::string mounted = MountWithoutLinks();
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        if (QTest::currentTestFailed())
            return;
        const std::string target = mounted + "/new.html";
        const mode_t mask = ::umask(022);
        const Undo restore([mask] { ::umask(mask); });
        QCOMPARE(SaveError(target, kNew), std::string());
        QCOMPARE(Read(target), kNew);
        QCOMPARE(QString::number(IdentityOf(target).mode, 8), QString("644"));
        QCOMPARE(Entries(mounted), QStringList{"new.html"});

        QCOMPARE(SaveError(target, kShorter), std::string());
        QCOMPARE(Read(target), kShorter);
        QCOMPARE(Entries(mounted), QStringList{"new.html"});
        QCOMPARE(Entries(copies_), QStringList());

        // A write that fails there: the new file made under its own name goes again.
        testsupport::Write(dir_ + "/backing/.fail-writes", "big.html");
        QCOMPARE(SaveError(mounted + "/big.html", std::string(4 << 20, 'b')),
                 std::string("Stream write error"));
        QCOMPARE(Entries(mounted), (QStringList{".fail-writes", "new.html"}));
    }

    // A save killed there while it writes its hidden file leaves that file; the next save into
    // the folder removes it, and no file of that kind of name that the program didn't make.
    void hiddenFileOfACutSaveRemoved() {
        const std::string mounted = MountWithoutLinks();
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        if (QTest::currentTestFailed())
            return;
        const std::string backing = dir_ + "/backing";
        testsupport::Write(mounted + "/page.html", kOld);
        testsupport::Write(mounted + "/other.html", kOld);
        testsupport::Write(mounted + "/.tagpad-save-Users1", "the user's own");
        testsupport::Write(backing + "/.hold-writes", "");
        const pid_t child = ::fork();
        if (child == 0) {
            framework::WriteFileReplacing(mounted + "/page.html", kNew);
            ::_exit(0);
        }
        const auto hidden = [&] {
            QStringList found;
            for (const QString& name : Entries(backing)) {
                if (name.startsWith(".tagpad-save-") && name != ".tagpad-save-Users1")
                    found << name;
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(hidden().size(), 1, 10000);
        // A killed process waits for the file system's answer to the write it is in.
        ::kill(child, SIGKILL);
        QCOMPARE(::unlink((backing + "/.hold-writes").c_str()), 0);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(Read(mounted + "/page.html"), kOld);
        QCOMPARE(hidden().size(), 1);  // what the cut save left

        QCOMPARE(SaveError(mounted + "/other.html", kNew), std::string());
        QCOMPARE(Entries(mounted), (QStringList{".tagpad-save-Users1", "other.html", "page.html"}));
        QCOMPARE(Read(mounted + "/.tagpad-save-Users1"), std::string("the user's own"));
    }

    // A save in place killed in the middle of its write leaves the file mixed: opening it, by
    // either of its names, tells that its last save was cut short and names the copy with its
    // old bytes, until the file is saved again, by either name.
    void cutSaveInPlaceToldAtOpen() {
        const std::string mounted = MountWithoutLinks();
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        if (QTest::currentTestFailed())
            return;
        const std::string backing = dir_ + "/backing";
        const std::string target = mounted + "/page.html";
        // Larger than the file system's largest write, so that the save makes several.
        const std::string old(4 << 20, 'o');
        testsupport::Write(target, old);
        // A second name, made beside the file system, so that the save writes in place.
        QCOMPARE(::link((backing + "/page.html").c_str(), (backing + "/other.html").c_str()), 0);
        testsupport::Write(backing + "/.hold-writes", "page.html");
        const pid_t child = ::fork();
        if (child == 0) {
            framework::WriteFileReplacing(target, std::string(4 << 20, 'n'));
            ::_exit(0);
        }
        const auto begun = [&] {
            const std::string bytes = Read(backing + "/page.html");
            return !bytes.empty() && bytes.front() == 'n';
        };
        QTRY_VERIFY_WITH_TIMEOUT(begun(), 10000);
        ::kill(child, SIGKILL);
        QCOMPARE(::unlink((backing + "/.hold-writes").c_str()), 0);
        ::waitpid(child, nullptr, 0);
        const std::string mixed = Read(target);
        QVERIFY(mixed != old && mixed != std::string(4 << 20, 'n'));

        const QStringList copies = Entries(copies_);
        QCOMPARE(copies.size(), 1);
        const std::string copy = copies_ + "/" + copies.front().toStdString();
        QVERIFY(Read(copy) == old);
        for (const std::string& name : {target, mounted + "/other.html"}) {
            QCOMPARE(OpenError(name), "Cannot open file \"" + name +
                                          "\". Its last save was cut short and may have left "
                                          "it damaged; its old bytes are in \"" +
                                          copy + "\"");
        }
        QVERIFY(Read(target) == mixed);  // nothing restored by itself

        // Saved again by its other name: the same file, whose copy is no longer needed.
        QCOMPARE(SaveError(mounted + "/other.html", kNew), std::string());
        QCOMPARE(OpenError(target), std::string());
        QCOMPARE(Read(target), kNew);
        QCOMPARE(Entries(copies_), QStringList());
    }

private:
    // What opening the file at `path` says of its last save: empty when nothing.
    static std::string OpenError(const std::string& path) {
        try {
            framework::RaiseIfLastSaveCut(path);
            return {};
        } catch (const framework::Exception& error) {
            return error.Message();
        }
    }

    // Mounts the test's FUSE file system without links over a backing folder: the mount
    // point, unmounted at the test's end; or says in skip_ why it can't be mounted here.
    std::string MountWithoutLinks() {
#ifndef TAGPAD_NO_LINKS_FS
        Skip("built without libfuse3 (Debian's libfuse3-dev)", 0);
        return {};
#else
        const std::string backing = dir_ + "/backing";
        const std::string mounted = dir_ + "/mounted";
        [&] {
            QCOMPARE(::mkdir(backing.c_str(), 0755), 0);
            QCOMPARE(::mkdir(mounted.c_str(), 0755), 0);
        }();
        if (::access("/dev/fuse", F_OK) != 0)
            return Skip("no /dev/fuse here", 0), std::string();
        if (QStandardPaths::findExecutable("fusermount3").isEmpty())
            return Skip("no fusermount3 (Debian's fuse3), which mounts it", 0), std::string();
        auto fs = std::make_shared<QProcess>();
        fs->setProcessChannelMode(QProcess::MergedChannels);
        fs->start(TAGPAD_NO_LINKS_FS,
                  {QString::fromStdString(backing), QString::fromStdString(mounted)});
        // The watcher that fusermount3 leaves to unmount it, should the file system end first,
        // comes back to this process when the file system ends, to be waited for here.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        undo_.push_back(std::make_unique<Undo>([fs, mounted] {
            QProcess::execute("fusermount3", {"-u", "-z", QString::fromStdString(mounted)});
            fs->terminate();
            if (!fs->waitForFinished(10000)) {
                fs->kill();
                fs->waitForFinished(10000);
            }
            for (int wait = 0; wait < 500 && ::waitpid(-1, nullptr, WNOHANG) >= 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }));
        const auto isMounted = [&] {
            struct stat here {};
            struct stat parent {};
            return ::stat(mounted.c_str(), &here) == 0 && ::stat(dir_.c_str(), &parent) == 0 &&
                   here.st_dev != parent.st_dev;
        };
        for (int wait = 0; wait < 1000 && !isMounted(); ++wait) {
            if (fs->state() == QProcess::NotRunning) {
                // As an ordinary user, fusermount3 must be able to open /dev/fuse.
                return Skip("the FUSE file system can't be mounted here: " +
                                fs->readAll().trimmed().toStdString(),
                            0),
                       std::string();
            }
            fs->waitForFinished(10);
        }
        if (!isMounted())
            return Skip("the FUSE file system didn't mount within 10 s", 0), std::string();
        return mounted;
#endif
    }

    void Skip(const std::string& why, int error) {
        skip_ = QString::fromStdString(why) + (error ? std::strerror(error) : "");
    }

    static std::string FolderOf(const std::string& path) {
        return path.substr(0, path.rfind('/'));
    }

    // Mounts a tmpfs of `size` at `at`, unmounted at the test's end.
    void MountTmpfs(const std::string& at, const char* size) {
        QCOMPARE(::mkdir(at.c_str(), 0755), 0);
        const std::string options = std::string("size=") + size;
        if (::mount("tagpad-save", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return Skip("a tmpfs can't be mounted: ", errno);
        undo_.push_back(std::make_unique<Undo>([at] { ::umount2(at.c_str(), MNT_DETACH); }));
    }

    // A second name for `target`, which the save must keep pointing at the same bytes.
    void HardLink(const std::string& target) {
        const std::string other = FolderOf(target) + "/other-name.html";
        QCOMPARE(::link(target.c_str(), other.c_str()), 0);
        others_.push_back(other);
    }

    // Makes the file of the kind, owned as the kind needs, at target_; or says in skip_ why
    // it can't be made here.
    void Prepare(const std::string& kind, bool asNobody) {
        const bool root = ::geteuid() == 0;
        std::string& target = target_;
        target = dir_ + "/page.html";
        const bool needsRoot = kind.starts_with("tmpfs") || kind == "group" || kind == "sticky" ||
                               kind == "security-attribute" || kind == "bind-mount";
        if (needsRoot && !root)
            return Skip("the file can only be set up by root", 0);
        if (kind.starts_with("tmpfs")) {
            MountTmpfs(dir_ + "/disk", "16m");
            target = dir_ + "/disk/page.html";
        }
        if (kind == "symlink") {
            testsupport::Write(dir_ + "/real.html", kOld);
            QCOMPARE(::symlink("real.html", target.c_str()), 0);
            return;
        }
        if (QTest::currentTestFailed() || !skip_.isEmpty())
            return;
        testsupport::Write(target, kOld);
        if (kind.find("hard-link") != std::string::npos)
            HardLink(target);
        const char* const path = target.c_str();
        if (kind == "attributes") {
            const std::string acl = AccessAcl();
            if (::setxattr(path, "user.tagpad.note", "kept", 4, 0) != 0)
                return Skip("no user attributes here: ", errno);
            if (::setxattr(path, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
                return Skip("no ACLs here: ", errno);
        } else if (kind == "group") {
            const uid_t owner = asNobody ? kNobody : 0;
            QCOMPARE(::chown(path, owner, kOtherGroup), 0);
            QCOMPARE(::chmod(path, 0664), 0);
            QCOMPARE(::chown(dir_.c_str(), owner, owner), 0);  // the folder takes new files
        } else if (kind == "read-only-folder") {
            if (root)
                QCOMPARE(::chown(path, kNobody, kNobody), 0);
            QCOMPARE(::chmod(dir_.c_str(), 0555), 0);
            undo_.push_back(std::make_unique<Undo>([this] { ::chmod(dir_.c_str(), 0755); }));
        } else if (kind == "sticky") {
            QCOMPARE(::chown(path, kOtherUser, kOtherGroup), 0);
            QCOMPARE(::chmod(path, 0666), 0);
            QCOMPARE(::chmod(dir_.c_str(), 01777), 0);
        } else if (kind == "security-attribute") {
            QCOMPARE(::chown(path, kNobody, kNobody), 0);
            QCOMPARE(::chown(dir_.c_str(), kNobody, kNobody), 0);
            if (::setxattr(path, "security.tagpad", "set by root", 11, 0) != 0)
                return Skip("no security attributes: ", errno);
        } else if (kind == "bind-mount") {
            const std::string source = dir_ + "/source.html";
            testsupport::Write(source, kOld);
            if (::mount(source.c_str(), path, nullptr, MS_BIND, nullptr) != 0)
                return Skip("no bind mount: ", errno);
            undo_.push_back(
                std::make_unique<Undo>([target] { ::umount2(target.c_str(), MNT_DETACH); }));
            others_.push_back(source);
        }
    }

    // Makes the file whose save must fail at target_, with the bytes that make it fail; or
    // says in skip_ why it can't be made here.
    void PrepareFailure(const std::string& kind, std::string& bytes) {
        std::string& target = target_;
        target = dir_ + "/page.html";
        if ((kind.starts_with("full-tmpfs") || kind == "no-reservation") && ::geteuid() != 0)
            return Skip("mounting a file system needs root", 0);
        if (kind.starts_with("full-tmpfs")) {
            MountTmpfs(dir_ + "/disk", "1m");
            target = dir_ + "/disk/page.html";
            bytes.assign(2 << 20, 'x');
        } else if (kind == "no-reservation") {
            MountNoReservation(dir_ + "/disk");
            target = dir_ + "/disk/page.html";
            bytes.assign(2 << 20, 'x');
        } else if (kind == "size-limit-hard-link") {
            bytes.assign(4096, 'x');
        } else if (kind == "no-cache") {
            testsupport::Write(cache_->path().toStdString() + "/tagpad", "a file, not a folder");
            QCOMPARE(::setenv("XDG_CACHE_HOME", cache_->path().toLocal8Bit().constData(), 1), 0);
        }
        if (QTest::currentTestFailed() || !skip_.isEmpty())
            return;
        testsupport::Write(target, kOld);
        if (kind.ends_with("hard-link") || kind == "no-cache" || kind == "no-reservation")
            HardLink(target);
    }

    // A small file system that can't reserve room ahead (ext2), so that a write runs out of it
    // midway; skips where it can't be made.
    void MountNoReservation(const std::string& at) {
        const std::string image = folder_->path().toStdString() + "/ext2.img";
        testsupport::Write(image, std::string(1 << 20, '\0'));
        QProcess make;
        make.start("mkfs.ext2", {"-q", "-F", QString::fromStdString(image)});
        if (!make.waitForFinished(30000) || make.exitCode() != 0)
            return Skip("no mkfs.ext2 to make a file system without reservations", 0);
        QCOMPARE(::mkdir(at.c_str(), 0755), 0);
        QProcess mount;
        mount.start("mount",
                    {"-o", "loop", QString::fromStdString(image), QString::fromStdString(at)});
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
            return Skip("no loop mount: " + mount.readAllStandardError().toStdString(), 0);
        undo_.push_back(std::make_unique<Undo>(
            [at] { QProcess::execute("umount", {QString::fromStdString(at)}); }));
    }

    std::unique_ptr<testsupport::TemporaryFolder> folder_;
    std::unique_ptr<testsupport::TemporaryFolder> cache_;
    std::string dir_;
    std::string target_;
    QString skip_;
    std::string copies_;
    std::vector<std::string> others_;  // other names of the file, which see the new bytes too
    std::vector<std::unique_ptr<Undo>> undo_;
};

QTEST_GUILESS_MAIN(FileSaveTest)
#include "FileSaveTest.moc"
