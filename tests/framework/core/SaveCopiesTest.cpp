// The folder of the copies of old bytes holds a copy only while a save in place runs or after
// one that failed: before the next save in place the copies of completed saves go, and those
// of failed saves once 30 days old; a copy that may hold the only complete old bytes of a
// damaged file stays until that file is saved again. The folder is made for the user alone.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "Errors.h"
#include "FileSave.h"
#include "HiddenSaveFiles.h"
#include "SaveCopies.h"
#include "TestFiles.h"

namespace {

using testsupport::Entries;

const std::string kOld = "<p>the old page</p>\r\n";
const std::string kDamaged = "<p>the new pa";
constexpr time_t kDay = 24 * 60 * 60;

}  // namespace

class SaveCopiesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        QVERIFY(folder_->isValid());
        dir_ = folder_->path().toStdString();
        QCOMPARE(::setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1), 0);
    }
    void cleanup() { folder_.reset(); }

    // A copy left in the folder by an earlier save, and whether the next save in place keeps
    // it.
    void sweptBeforeASaveInPlace_data() {
        // What the record names: "" none, "gone", "old" (the copy's bytes) or "damaged".
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("days");  // the copy's age
        QTest::addColumn<bool>("kept");
        QTest::newRow("completed save: no record") << "" << 0 << false;
        QTest::newRow("failed save, the file old again, 31 days") << "old" << 31 << false;
        QTest::newRow("failed save, the file old again, 29 days") << "old" << 29 << true;
        QTest::newRow("failed save, the file gone, 31 days") << "gone" << 31 << false;
        QTest::newRow("failed save, the file gone, 29 days") << "gone" << 29 << true;
        QTest::newRow("damaged file, 60 days") << "damaged" << 60 << true;
    }
    void sweptBeforeASaveInPlace() {
        QFETCH(QString, file);
        QFETCH(int, days);
        QFETCH(bool, kept);
        MakeFolders();
        const std::string page = dir_ + "/page.html";
        if (file == "old" || file == "damaged")
            testsupport::Write(page, file == "old" ? kOld : kDamaged);
        const std::string copy = LeaveCopy("page.html.Ab12Cd", file.isEmpty() ? "" : page, days);

        SaveInPlace("other.html");

        const QStringList expected = kept ? QStringList{"page.html.Ab12Cd"} : QStringList();
        QCOMPARE(Entries(copies_), expected);
        QCOMPARE(Entries(records_), file.isEmpty() ? QStringList() : expected);
    }

    // A record whose copy is gone goes; so does the copy of a damaged file once it is saved.
    void strayRecordAndSavedAgain() {
        MakeFolders();
        const std::string page = dir_ + "/page.html";
        testsupport::Write(page, kDamaged);
        LeaveCopy("page.html.Ab12Cd", page, 60);
        QCOMPARE(::symlink(page.c_str(), (records_ + "/gone.html.Xy34Zw").c_str()), 0);

        SaveInPlace("other.html");
        QCOMPARE(Entries(copies_), QStringList{"page.html.Ab12Cd"});
        QCOMPARE(Entries(records_), QStringList{"page.html.Ab12Cd"});

        framework::WriteFileReplacing(page, "<p>saved again</p>\r\n");  // by a rename
        QCOMPARE(Entries(copies_), QStringList());
        QCOMPARE(Entries(records_), QStringList());
    }

    // The copies' folder of an earlier version of the program, which kept no records: its copy
    // goes as one without a record, and the save says nothing of a records' folder it never had.
    void earlierVersionsCopies() {
        copies_ = framework::SaveCopiesFolder();
        for (const std::string& folder : {dir_ + "/cache", copies_})
            QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
        testsupport::Write(copies_ + "/page.html.Ab12Cd", kOld);

        std::string box;
        try {
            SaveInPlace("page.html");
        } catch (const framework::Exception& error) {
            box = error.Message();
        }
        QCOMPARE(QString::fromStdString(box), QString());
        QCOMPARE(Entries(copies_), QStringList());
        QCOMPARE(Entries(framework::save::RecordsFolder()), QStringList());
    }

    // A hidden save file with a record, as a killed save leaves them, and whether the sweep
    // before the next save into its folder removes it: only a plain file of the program's
    // hidden name with no other name, in that folder, whose save has ended.
    void hiddenFilesSwept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a save that was killed") << "killed" << true;
        QTest::newRow("of a save still running") << "running" << false;
        QTest::newRow("another name given to it") << "hard-linked" << false;
        QTest::newRow("a symbolic link by that name") << "symlink" << false;
        QTest::newRow("a name not of the program's kind") << "other-name" << false;
        QTest::newRow("in another folder") << "elsewhere" << false;
        QTest::newRow("a look-alike without a record") << "unrecorded" << false;
    }
    void hiddenFilesSwept() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const std::string work = dir_ + "/work";
        const std::string elsewhere = dir_ + "/elsewhere";
        QCOMPARE(::mkdir(work.c_str(), 0755), 0);
        QCOMPARE(::mkdir(elsewhere.c_str(), 0755), 0);
        const std::string records = framework::save::HiddenFilesRecords();
        QCOMPARE(framework::save::MakeCacheFolder(records).error(), 0);
        const std::string folder = kind == "elsewhere" ? elsewhere : work;
        const std::string name = kind == "other-name" ? "page.html.Ab12Cd" : ".tagpad-save-Ab12Cd";
        const std::string hidden = folder + "/" + name;
        if (kind == "symlink")
            QCOMPARE(::symlink("page.html", hidden.c_str()), 0);
        else
            testsupport::Write(hidden, "<p>the new pa");
        if (kind == "hard-linked")
            QCOMPARE(::link(hidden.c_str(), (folder + "/page.html").c_str()), 0);
        // A process that has ended, or one that runs (this test's parent), made the record.
        pid_t maker = ::getppid();
        if (kind != "running") {
            maker = ::fork();
            if (maker == 0)
                ::_exit(0);
            QCOMPARE(::waitpid(maker, nullptr, 0), maker);
        }
        const std::string record = records + "/" + std::to_string(maker) + "-Xy34Zw";
        if (kind != "unrecorded")
            QCOMPARE(::symlink(hidden.c_str(), record.c_str()), 0);

        framework::save::Leftovers left;
        framework::save::SweepHiddenFiles(work, left);
        QVERIFY(left.empty());
        struct stat st {};
        QCOMPARE(::lstat(hidden.c_str(), &st) != 0, removed);
        // A record goes once its file is settled: removed, or not the program's to remove.
        const bool recordKept = kind == "running" || kind == "elsewhere";
        QCOMPARE(::lstat(record.c_str(), &st) == 0, recordKept && kind != "unrecorded");
    }

    // Made by the first save in place, for the user alone whatever the umask, with the folders
    // on its way; empty again after the save.
    void folderMadeForTheUserAlone() {
        SaveInPlace("page.html", 0277);
        for (const std::string& folder :
             {dir_ + "/cache", framework::SaveCopiesFolder(), framework::save::RecordsFolder()}) {
            struct stat st {};
            QCOMPARE(::stat(folder.c_str(), &st), 0);
            QCOMPARE(QString::number(st.st_mode & 07777, 8), QString("700"));
            QCOMPARE(Entries(folder).size(), folder == dir_ + "/cache" ? 2 : 0);
        }
    }

private:
    void MakeFolders() {
        copies_ = framework::SaveCopiesFolder();
        records_ = framework::save::RecordsFolder();
        for (const std::string& folder : {dir_ + "/cache", copies_, records_})
            QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
    }

    // A copy of kOld in the folder, made `days` ago, with a record naming `file` unless empty.
    std::string LeaveCopy(const std::string& name, const std::string& file, int days) {
        const std::string copy = copies_ + "/" + name;
        testsupport::Write(copy, kOld);
        const timespec made[2] = {{::time(nullptr) - days * kDay, 0},
                                  {::time(nullptr) - days * kDay, 0}};
        [&] { QCOMPARE(::utimensat(AT_FDCWD, copy.c_str(), made, 0), 0); }();
        if (!file.empty())
            [&] { QCOMPARE(::symlink(file.c_str(), (records_ + "/" + name).c_str()), 0); }();
        return copy;
    }

    // A successful save in place: of a file with a second name.
    void SaveInPlace(const std::string& name, mode_t mask = 022) {
        const std::string path = dir_ + "/" + name;
        testsupport::Write(path, kOld);
        QCOMPARE(::link(path.c_str(), (path + ".link").c_str()), 0);
        const mode_t before = ::umask(mask);
        framework::WriteFileReplacing(path, "<p>new</p>\r\n");
        ::umask(before);
        QCOMPARE(testsupport::ReadBytes(path), std::string("<p>new</p>\r\n"));
    }

    std::unique_ptr<testsupport::TemporaryFolder> folder_;
    std::string dir_;
    std::string copies_;
    std::string records_;
};

QTEST_GUILESS_MAIN(SaveCopiesTest)
#include "SaveCopiesTest.moc"
