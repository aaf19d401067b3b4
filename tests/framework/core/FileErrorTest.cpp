// Reading files by byte-string paths: every byte read, every way an open fails reported with
// the absolute path and the system's text, paths made absolute without touching the disk.
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <memory>
#include <random>

#include "Errors.h"
#include "FileBytes.h"
#include "Files.h"
#include "TestFiles.h"

using testsupport::Bytes;

// Each data row runs between init() and cleanup(), so it starts in a new folder holding the same
// files and links and may add its own. Paths and texts travel as QByteArray, which keeps bytes
// that are not valid UTF-8, and Bytes() converts them to and from std::string. The *_data()
// functions fill the tables that the slots of the same name read with QFETCH.
class FileErrorTest : public QObject {
    Q_OBJECT

private slots:
    // The system's texts in the tests are the untranslated ones.
    void initTestCase() { std::setlocale(LC_MESSAGES, "C"); }

    void init() {
        folder_ = std::make_unique<testsupport::CurrentFolder>();
        QVERIFY(folder_->entered());
        // Expected messages and paths are built by appending "/" and a name to this, so it has to
        // be absolute and without a trailing separator.
        cwd_ = folder_->path();
        testsupport::Write("file.txt", "text");
        testsupport::Write("folder/inside.txt", "inside");
        testsupport::Write("locked.txt", "locked");
        // Mode 0 refuses every user but root, who is handled in openErrors().
        QCOMPARE(::chmod("locked.txt", 0), 0);
        // The link names itself, so following it never ends and the open fails with ELOOP.
        QCOMPARE(::symlink("loop.txt", "loop.txt"), 0);
        // gone.txt is never created. The error has to name dangling.txt, the path asked for, not
        // the link's target.
        QCOMPARE(::symlink("gone.txt", "dangling.txt"), 0);
    }
    void cleanup() { folder_.reset(); }

    void readsEveryByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        // All 256 values twice, 512 bytes in all: a reader that stops at a zero byte, or takes
        // 0xFF for the end of the file, comes back short.
        QByteArray everyValue;
        for (int round = 0; round < 2; ++round)
            for (int b = 0; b < 256; ++b)
                everyValue += char(b);
        // The contents start undefined and are filled below. The fixed seed gives the same bytes
        // on every run, so a failure can be repeated.
        QByteArray large(300001, Qt::Uninitialized);
        std::mt19937 random(7);
        for (char& b : large)
            b = char(random());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("every byte value") << everyValue;
        QTest::newRow("larger than one read") << large;
    }
    void readsEveryByte() {
        QFETCH(QByteArray, bytes);
        testsupport::Write("bytes.bin", Bytes(bytes));
        QCOMPARE(Bytes(testsupport::ReadFileBytes("bytes.bin")), bytes);
        // The system resolves this path itself, so folder, made in init(), has to exist for the
        // ".." to work.
        QCOMPARE(Bytes(testsupport::ReadFileBytes(cwd_ + "/./folder/../bytes.bin")), bytes);
    }

    // Files whose size the system reports as 0 are read to their end all the same.
    void readsFilesOfUnknownSize() {
        const std::string status = testsupport::ReadFileBytes("/proc/self/status");
        // "Name:" starts the first line and "Pid:" a later one, so finding both shows that reading
        // went past the beginning.
        QVERIFY2(status.starts_with("Name:") && status.find("\nPid:") != std::string::npos,
                 status.c_str());
    }

    void openErrors_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("absolute");  // relative to the test's folder
        QTest::addColumn<int>("error");
        // One byte more than the 255 that Linux file systems usually allow in a name.
        const QByteArray longName(256, 'n');
        QTest::newRow("missing file")
            << QByteArray("missing.txt") << QByteArray("missing.txt") << ENOENT;
        QTest::newRow("missing folder")
            << QByteArray("nowhere/file.txt") << QByteArray("nowhere/file.txt") << ENOENT;
        QTest::newRow("relative path with dots")
            << QByteArray("./folder/../missing.txt") << QByteArray("missing.txt") << ENOENT;
        // Linux lets a folder be opened for reading and fails only at the read, yet the same
        // exception is expected. The message drops the trailing separator.
        QTest::newRow("a folder") << QByteArray("folder/") << QByteArray("folder") << EISDIR;
        QTest::newRow("a file as a folder")
            << QByteArray("file.txt/x") << QByteArray("file.txt/x") << ENOTDIR;
        QTest::newRow("a name too long") << longName << longName << ENAMETOOLONG;
        QTest::newRow("a folder name too long")
            << longName + "/file.txt" << longName + "/file.txt" << ENAMETOOLONG;
        QTest::newRow("a loop of links")
            << QByteArray("loop.txt") << QByteArray("loop.txt") << ELOOP;
        QTest::newRow("a dangling link")
            << QByteArray("dangling.txt") << QByteArray("dangling.txt") << ENOENT;
        QTest::newRow("no permission")
            << QByteArray("locked.txt") << QByteArray("locked.txt") << EACCES;
    }
    void openErrors() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, absolute);
        QFETCH(int, error);
        // Both outcomes become a string, so the same callable can run directly or through
        // AsNobody(), and an open that wrongly succeeds shows up as a failed comparison. Other
        // exception types are not caught here.
        const auto read = [&] {
            try {
                testsupport::ReadFileBytes(Bytes(path));
                return std::string("no error");
            } catch (const framework::EFOpenError& raised) {
                return raised.Message();
            }
        };
        // Root reads every file: the unreadable one is tried by a user who can't.
        const bool asNobody = error == EACCES && ::geteuid() == 0;
        // The other user needs search permission on the folder; with it, the refusal comes from
        // locked.txt's own mode.
        if (asNobody)
            QCOMPARE(::chmod(cwd_.c_str(), 0755), 0);
        // For "./folder/../missing.txt" in /tmp/t the whole text is: Cannot open file
        // "/tmp/t/missing.txt". No such file or directory. SystemErrorText() supplies the ending
        // here, so its wording is checked separately in systemTexts().
        QCOMPARE(asNobody ? testsupport::AsNobody(read) : read(),
                 "Cannot open file \"" + cwd_ + "/" + Bytes(absolute) + "\". " +
                     framework::SystemErrorText(error));
    }

    void systemTexts_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ENOENT") << ENOENT << QByteArray("No such file or directory");
        QTest::newRow("EACCES") << EACCES << QByteArray("Permission denied");
        QTest::newRow("EISDIR") << EISDIR << QByteArray("Is a directory");
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << QByteArray("File name too long");
        // No system error has this number; the text must still carry it.
        QTest::newRow("unknown") << 99999 << QByteArray("Unknown error 99999");
    }
    void systemTexts() {
        QFETCH(int, error);
        QFETCH(QByteArray, text);
        QCOMPARE(Bytes(framework::SystemErrorText(error)), text);
    }

    void trimsSystemTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("trimmed");
        QTest::newRow("nothing to cut")
            << QByteArray("Access is denied") << QByteArray("Access is denied");
        QTest::newRow("period and line break")
            << QByteArray("Access is denied.\r\n") << QByteArray("Access is denied");
        // Cutting goes on from the end through any mix of these characters, the 0x7F control
        // character included, until it meets the "y".
        QTest::newRow("spaces, tabs, periods mixed")
            << QByteArray("Busy . .\t \x7f") << QByteArray("Busy");
        // Only the end is trimmed: the period, space and tab here have letters after them.
        QTest::newRow("inner ones kept") << QByteArray("a. b\tc") << QByteArray("a. b\tc");
        QTest::newRow("all cut") << QByteArray(". \r\n") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // Bytes from 0x80 up are negative where char is signed, so a plain "not above a space"
        // test would cut them too. Only the period may go.
        QTest::newRow("non-ASCII end kept")
            << QByteArray("\xd0\x9e\xd1\x82\xd0\xba\xd0\xb0\xd0\xb7.")
            << QByteArray("\xd0\x9e\xd1\x82\xd0\xba\xd0\xb0\xd0\xb7");
    }
    void trimsSystemTexts() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, trimmed);
        QCOMPARE(Bytes(framework::TrimSystemText(Bytes(text))), trimmed);
    }

    // "$" stands for the current directory.
    void absolutePaths_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("absolute");
        QTest::newRow("absolute") << QByteArray("/a/b") << QByteArray("/a/b");
        QTest::newRow("root") << QByteArray("/") << QByteArray("/");
        QTest::newRow("repeated separators") << QByteArray("//a///b//") << QByteArray("/a/b");
        QTest::newRow("dot") << QByteArray("/a/./b/.") << QByteArray("/a/b");
        QTest::newRow("dot dot") << QByteArray("/a/b/../c") << QByteArray("/a/c");
        QTest::newRow("dot dot at the end") << QByteArray("/a/b/..") << QByteArray("/a");
        // The root is its own parent, so extra ".." parts are dropped.
        QTest::newRow("above the root") << QByteArray("/../../x") << QByteArray("/x");
        // Only parts that are exactly "." or ".." are special.
        QTest::newRow("names of dots kept")
            << QByteArray("/a/.../.b/..c") << QByteArray("/a/.../.b/..c");
        QTest::newRow("any byte kept")
            << QByteArray("/\xd2\xe5\xe3 \t\\.txt") << QByteArray("/\xd2\xe5\xe3 \t\\.txt");
        QTest::newRow("relative") << QByteArray("x.txt") << QByteArray("$/x.txt");
        QTest::newRow("relative with dot") << QByteArray("./x") << QByteArray("$/x");
        // Neither a nor a/b exists in the test's folder: the two ".." parts cancel them by text
        // alone, leaving c.
        QTest::newRow("relative climbing back") << QByteArray("a/b/../../c") << QByteArray("$/c");
        QTest::newRow("empty") << QByteArray() << QByteArray("$");
        // up leads to /usr/share, so following it would give /usr/x; working on the text alone
        // gives x in the current folder.
        QTest::newRow("link not followed") << QByteArray("up/../x") << QByteArray("$/x");
    }
    void absolutePaths() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, absolute);
        // The link is made anew for each row, which works only because init() provides an empty
        // place for it every time.
        QCOMPARE(::symlink("/usr/share", "up"), 0);
        absolute.replace("$", QByteArray::fromStdString(cwd_));
        QCOMPARE(Bytes(framework::AbsolutePath(Bytes(path))), absolute);
    }

    void relativeToTheParent() {
        // For /tmp/t the parent is /tmp. For a folder directly under the root, such as /t, the
        // separator is at 0 and the parent comes out empty.
        const std::string parent = cwd_.substr(0, cwd_.rfind('/'));
        QCOMPARE(framework::AbsolutePath("../x"), (parent.empty() ? "" : parent) + "/x");
        // An empty parent means the root, which is written "/"; above, the "/" before x already
        // supplies it.
        QCOMPARE(framework::AbsolutePath(".."), parent.empty() ? "/" : parent);
    }

private:
    // Held by pointer so that init() can make a new folder for each row and cleanup() can end it
    // before the next.
    std::unique_ptr<testsupport::CurrentFolder> folder_;
    std::string cwd_;
};

// Runs the slots without a GUI application, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(FileErrorTest)
#include "FileErrorTest.moc"
