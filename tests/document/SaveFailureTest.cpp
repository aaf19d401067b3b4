// A save that fails leaves the old file byte for byte as it was and no temporary file beside
// it, raises the error the user sees and leaves LastActionWasSave alone: a new file in a folder
// that takes no new files, a folder that doesn't exist, a directory where the file should be, a
// full disk and the file-size limit. The user's writable file in such a folder is saved.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>

#include "Dialogs.h"
#include "Document.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using testsupport::ErrorOf;
using testsupport::FileDialogAnswer;

namespace {

const QByteArray kOldFile = "<p>the old page, which must survive</p>\r\n";
const QByteArray kNewFile = "<p>the new page</p>\r\n";
constexpr rlim_t kFileSizeLimit = 4096;
const char* const kSizeLimitChild = "--save-under-size-limit";

// Runs `undo` when it goes out of scope.
class Undo {
public:
    explicit Undo(std::function<void()> undo) : undo_(std::move(undo)) {}
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo() {
        if (undo_)
            undo_();
    }

private:
    std::function<void()> undo_;
};

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(testsupport::Path(path).c_str(), &st) == 0 ? st.st_ino : 0;
}

bool SetImmutable(const QString& path, bool immutable) {
    const int fd = ::open(testsupport::Path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// The save of the size-limit test, in a process of its own under the limit: prints the error
// and the flag.
int SaveUnderSizeLimit(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    testsupport::PaneForm form;
    framework::TSaveDialog saveDialog(form);
    form.memo.Lines().SetText(std::string(16 * kFileSizeLimit, 'x'));
    FileDialogAnswer reply(QString::fromLocal8Bit(argv[2]));
    const std::string error = ErrorOf([&] { document::Save(saveDialog, form.memo.Lines()); });
    std::cout << (reply.answered() ? "answered" : "unanswered") << '\n'
              << error << '\n'
              << (document::LastActionWasSave ? "true" : "false") << std::endl;
    return 0;
}

}  // namespace

class SaveFailureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Saves in place keep the old bytes here, not in the user's own cache.
        cache_ = std::make_unique<testsupport::TemporaryFolder>();
        QVERIFY(cache_->isValid());
        qputenv("XDG_CACHE_HOME", cache_->path().toLocal8Bit());
    }
    void cleanupTestCase() { cache_.reset(); }

    void init() {
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        QVERIFY(folder_->isValid());
        form_ = std::make_unique<testsupport::PaneForm>();
        saveDialog_ = std::make_unique<framework::TSaveDialog>(*form_);
        form_->memo.Lines().SetText(testsupport::Bytes(kNewFile));
        document::LastActionWasSave = false;
    }

    void cleanup() {
        saveDialog_.reset();
        form_.reset();
        folder_.reset();
    }

    // A folder that takes no new files refuses a new one; the user's writable file in it is
    // written in place, keeping its inode.
    void folderTakesNoNewFiles() {
        const QString locked = folder_->filePath("locked");
        QVERIFY(QDir().mkdir(locked));
        const QString page = locked + "/page.html";
        QVERIFY(testsupport::WriteFile(page, kOldFile));

        // Root writes anywhere a mode allows nothing: it takes a file attribute or a mount.
        std::unique_ptr<Undo> unlock;
        bool fileWritable = true;
        if (::geteuid() != 0) {
            QCOMPARE(::chmod(testsupport::Path(locked).c_str(), 0555), 0);
            unlock =
                std::make_unique<Undo>([=] { ::chmod(testsupport::Path(locked).c_str(), 0755); });
        } else if (SetImmutable(locked, true)) {
            unlock = std::make_unique<Undo>([=] { SetImmutable(locked, false); });
        } else if (const std::string at = testsupport::Path(locked);
                   ::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            unlock = std::make_unique<Undo>([at] { ::umount2(at.c_str(), MNT_DETACH); });
            if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)) {
                QSKIP("the folder can't be made read-only: the bind mount stays writable");
            }
            fileWritable = false;  // a read-only mount holds the file too
        } else {
            QSKIP("the folder can't be made read-only: no immutable attribute, no bind mount");
        }

        const QString newPage = locked + "/new.html";
        const std::string error = SaveRefused(newPage);
        const std::string prefix = "Cannot create file \"" + testsupport::Path(newPage) + "\". ";
        QVERIFY2(error.starts_with(prefix) && error.size() > prefix.size(), error.c_str());

        const ino_t inode = InodeOf(page);
        if (fileWritable) {
            FileDialogAnswer reply(page);
            QCOMPARE(ErrorOf([&] { document::Save(*saveDialog_, form_->memo.Lines()); }),
                     std::string());
            QVERIFY(reply.answered());
            QCOMPARE(document::LastActionWasSave, true);
        } else {
            SaveRefused(page);
        }
        unlock.reset();
        QCOMPARE(testsupport::ReadFile(page), fileWritable ? kNewFile : kOldFile);
        QCOMPARE(InodeOf(page), inode);
        QCOMPARE(testsupport::Entries(locked), QStringList{"page.html"});
        QCOMPARE(testsupport::Entries(cache_->path() + "/tagpad"), QStringList());
    }

    void folderDoesNotExist() {
        const QString page = folder_->filePath("missing/page.html");
        QCOMPARE(SaveRefused(page), "Cannot create file \"" + testsupport::Path(page) +
                                        "\". No such file or directory");
        QCOMPARE(testsupport::Entries(folder_->path()), QStringList());
    }

    void targetIsADirectory() {
        const QString page = folder_->filePath("page.html");
        QVERIFY(QDir().mkdir(page));
        QVERIFY(testsupport::WriteFile(page + "/inside.txt", kOldFile));
        // The dialog opens a folder named in its name box, so the write is asked for directly.
        const std::string error =
            ErrorOf([&] { form_->memo.Lines().SaveToFile(testsupport::Path(page)); });
        QCOMPARE(error, "Cannot create file \"" + testsupport::Path(page) + "\". Is a directory");
        QVERIFY(QFileInfo(page).isDir());
        QCOMPARE(testsupport::Entries(folder_->path()), QStringList{"page.html"});
        ExpectIntact(page, page + "/inside.txt");
    }

    void diskIsFull() {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system to fill needs root");
        const QString disk = folder_->filePath("disk");
        QVERIFY(QDir().mkdir(disk));
        const std::string at = testsupport::Path(disk);
        if (::mount("tagpad-full", at.c_str(), "tmpfs", 0, "size=64k") != 0) {
            QSKIP(qPrintable("a small tmpfs can't be mounted: " + QString(std::strerror(errno))));
        }
        const Undo unmount([at] { ::umount2(at.c_str(), MNT_DETACH); });
        const QString page = disk + "/page.html";
        QVERIFY(testsupport::WriteFile(page, kOldFile));
        form_->memo.Lines().SetText(std::string(1 << 20, 'x'));

        QCOMPARE(SaveRefused(page), std::string("Stream write error"));
        ExpectIntact(disk, page);
    }

    void fileSizeLimitIsHit() {
        const QString page = folder_->filePath("page.html");
        QVERIFY(testsupport::WriteFile(page, kOldFile));
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({kSizeLimitChild, page});
        child.setChildProcessModifier([] {
            const rlimit limit{kFileSizeLimit, kFileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        });
        child.start();
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(),
                 QByteArray("answered\nStream write error\nfalse\n"));
        ExpectIntact(folder_->path(), page);
    }

private:
    // Saves through the dialog to `path`; the save must fail and leave the flag as it was.
    std::string SaveRefused(const QString& path) {
        FileDialogAnswer reply(path);
        const std::string error =
            ErrorOf([&] { document::Save(*saveDialog_, form_->memo.Lines()); });
        [&] {
            QVERIFY(reply.answered());
            QVERIFY(!error.empty());
            QCOMPARE(document::LastActionWasSave, false);
        }();
        return error;
    }

    // The old file as it was and nothing else in its folder.
    void ExpectIntact(const QString& folder, const QString& file) {
        QCOMPARE(testsupport::ReadFile(file), kOldFile);
        QCOMPARE(testsupport::Entries(folder), QStringList{QFileInfo(file).fileName()});
    }

    std::unique_ptr<testsupport::TemporaryFolder> cache_;
    std::unique_ptr<testsupport::TemporaryFolder> folder_;
    std::unique_ptr<testsupport::PaneForm> form_;
    std::unique_ptr<framework::TSaveDialog> saveDialog_;
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kSizeLimitChild) == 0)
        return SaveUnderSizeLimit(argc, argv);
    QApplication app(argc, argv);
    SaveFailureTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "SaveFailureTest.moc"
