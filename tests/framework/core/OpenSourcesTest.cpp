// Opening what isn't a plain file, or is too big: pipes with and without a writer, /dev/zero,
// files larger than a pane or a list takes. An open never waits for a writer that isn't there,
// reads no more than one byte past what fits, and a failure leaves the old text as it was.
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "Errors.h"
#include "Strings.h"
#include "TestFiles.h"
#include "TextBuffer.h"

using framework::TStringList;
using testsupport::Bytes;
using testsupport::TTextBuffer;

namespace {

// A named pipe in the current folder and the test's own ends of it, opened without waiting.
class Pipe {
public:
    explicit Pipe(const char* name) : name_(name) {
        if (::mkfifo(name, 0600) == 0)
            reader_ = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseWriter();
        if (reader_ >= 0)
            ::close(reader_);
    }
    bool made() const { return reader_ >= 0; }

    // Puts bytes in the pipe as a writer that stays until CloseWriter(). The test's reading end
    // keeps the bytes in the pipe until the open takes them.
    bool Put(const QByteArray& bytes) {
        if (writer_ < 0)
            writer_ = ::open(name_, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer_ >= 0 && ::write(writer_, bytes.constData(),
                                       static_cast<size_t>(bytes.size())) == bytes.size();
    }
    void CloseWriter() {
        if (writer_ >= 0)
            ::close(writer_);
        writer_ = -1;
    }
    // Bytes written that nobody has read yet.
    int Unread() const {
        int count = -1;
        ::ioctl(reader_, FIONREAD, &count);
        return count;
    }

private:
    const char* name_;
    int reader_ = -1;
    int writer_ = -1;
};

void MakeSparseFile(const char* name, off_t size) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::ftruncate(fd, size), 0);
    ::close(fd);
}

QByteArrayList Entries(const TStringList& list) {
    QByteArrayList entries;
    for (int i = 0; i < list.Count(); ++i)
        entries << Bytes(list.Get(i));
    return entries;
}

}  // namespace

class OpenSourcesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder_ = std::make_unique<testsupport::CurrentFolder>();
        QVERIFY(folder_->entered());
    }
    void cleanup() { folder_.reset(); }

    // Nobody writes: the pipe reads as empty at once.
    void pipeWithoutWriterIsEmpty() {
        Pipe pipe("page.txt");
        QVERIFY(pipe.made());
        TTextBuffer pane("old text");
        pane.LoadFromFile("page.txt");
        QCOMPARE(pane.Text(), std::string());
        TStringList list;
        list.Add("old entry");
        list.LoadFromFile("page.txt");
        QCOMPARE(list.Count(), 0);
    }

    // What a writer left in the pipe before it went.
    void pipeGivesWhatItsWriterLeft() {
        Pipe pipe("page.txt");
        QVERIFY(pipe.made());
        QVERIFY(pipe.Put("a\nb\rc"));
        pipe.CloseWriter();
        TTextBuffer pane("old text");
        pane.LoadFromFile("page.txt");
        QCOMPARE(Bytes(pane.Text()), QByteArray("a\r\nb\r\nc"));

        QVERIFY(pipe.Put("a\nb\rc"));
        pipe.CloseWriter();
        TStringList list;
        list.LoadFromFile("page.txt");
        QCOMPARE(Entries(list), QByteArrayList({"a", "b", "c"}));
    }

    // A writer still at work: the open waits for what it writes next, up to its end.
    void pipeWaitsForAWriterAtWork() {
        Pipe pipe("page.txt");
        QVERIFY(pipe.made());
        QVERIFY(pipe.Put("first\n"));
        bool written = false;
        std::thread writer([&] {
            while (pipe.Unread() != 0)  // until the open has taken the first part
                std::this_thread::yield();
            written = pipe.Put("second\n");
            pipe.CloseWriter();
        });
        TTextBuffer pane;
        pane.LoadFromFile("page.txt");
        writer.join();
        QVERIFY(written);
        QCOMPARE(Bytes(pane.Text()), QByteArray("first\r\nsecond\r\n"));
    }

    // A writer that holds the pipe open and writes nothing more doesn't hold the open.
    void pipeWithASilentWriterEnds() {
        Pipe pipe("page.txt");
        QVERIFY(pipe.made());
        QVERIFY(pipe.Put("held open"));
        TTextBuffer pane;
        pane.LoadFromFile("page.txt");
        QCOMPARE(Bytes(pane.Text()), QByteArray("held open"));
    }

    // An endless source ends in the capacity error; the old text stays.
    void endlessDeviceExceedsThePane() {
        TTextBuffer pane("old text", 1 << 20);
        try {
            pane.LoadFromFile("/dev/zero");
            QFAIL("no error");
        } catch (const framework::EOutOfResources& error) {
            QCOMPARE(error.Message(), std::string("Text exceeds memo capacity"));
        }
        QCOMPARE(pane.Text(), std::string("old text"));
    }

    // The open stops one byte past the capacity, whatever the piece size.
    void readsOneBytePastThePane_data() {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("pieces smaller than the capacity") << 300;
        QTest::newRow("one piece larger") << (1 << 20);
    }
    void readsOneBytePastThePane() {
        QFETCH(int, pieceSize);
        Pipe pipe("page.txt");
        QVERIFY(pipe.made());
        QVERIFY(pipe.Put(QByteArray(4096, 'x')));
        pipe.CloseWriter();
        TTextBuffer pane("old text", 1000);
        QVERIFY_THROWS_EXCEPTION(framework::EOutOfResources,
                                 pane.LoadFromFile("page.txt", static_cast<size_t>(pieceSize)));
        QCOMPARE(pipe.Unread(), 4096 - 1001);
        QCOMPARE(pane.Text(), std::string("old text"));
    }

    // Breaks only grow the text: a file larger than the pane fails before it is read.
    void fileLargerThanThePane() {
        MakeSparseFile("page.txt", 1001);
        TTextBuffer pane("old text", 1000);
        QVERIFY_THROWS_EXCEPTION(framework::EOutOfResources, pane.LoadFromFile("page.txt"));
        QCOMPARE(pane.Text(), std::string("old text"));
        // Lone breaks that grow a text past the capacity fail the same.
        testsupport::Write("page.txt", std::string(600, '\n'));
        QVERIFY_THROWS_EXCEPTION(framework::EOutOfResources, pane.LoadFromFile("page.txt"));
        QCOMPARE(pane.Text(), std::string("old text"));
        testsupport::Write("page.txt", std::string(500, '\n'));
        pane.LoadFromFile("page.txt");
        QCOMPARE(pane.Text().size(), size_t(1000));
    }

    // The first NUL ends a list's text: an endless run of them ends the read.
    void listFromAnEndlessDevice() {
        TStringList list;
        list.Add("old entry");
        list.LoadFromFile("/dev/zero");
        QCOMPARE(list.Count(), 0);
    }

    // A list takes at most its byte bound of a file; the line that crosses it is refused.
    void listFileBeyondTheBound_data() {
        QTest::addColumn<int>("bound");
        QTest::addColumn<QByteArrayList>("entries");
        QTest::addColumn<bool>("refused");
        QTest::newRow("all of it") << 9 << QByteArrayList{"ab", "cd", "ef"} << false;
        QTest::newRow("last break past it") << 8 << QByteArrayList{"ab", "cd"} << true;
        QTest::newRow("a line with its break") << 6 << QByteArrayList{"ab", "cd"} << true;
        QTest::newRow("a line cut") << 4 << QByteArrayList{"ab"} << true;
        QTest::newRow("nothing") << 0 << QByteArrayList{} << true;
    }
    void listFileBeyondTheBound() {
        QFETCH(int, bound);
        QFETCH(QByteArrayList, entries);
        QFETCH(bool, refused);
        testsupport::Write("list.txt", "ab\ncd\nef\n");
        TStringList list(INT_MAX, static_cast<size_t>(bound));
        try {
            list.LoadFromFile("list.txt");
            QVERIFY(!refused);
        } catch (const framework::EStringListError& error) {
            QVERIFY(refused);
            QCOMPARE(error.Message(), std::string("Unable to insert a line"));
        }
        QCOMPARE(Entries(list), entries);
    }

    // A NUL within the bound ends the text before the bound matters.
    void listEndsAtANulWithinTheBound() {
        testsupport::Write("list.txt", std::string("ab\ncd\0", 6) + std::string(100, 'x'));
        TStringList list(INT_MAX, 10);
        list.LoadFromFile("list.txt");
        QCOMPARE(Entries(list), QByteArrayList({"ab", "cd"}));
    }

    void listReadsOneBytePastTheBound() {
        Pipe pipe("list.txt");
        QVERIFY(pipe.made());
        QVERIFY(pipe.Put(QByteArray(4096, 'a')));
        pipe.CloseWriter();
        TStringList list(INT_MAX, 100);
        QVERIFY_THROWS_EXCEPTION(framework::EStringListError, list.LoadFromFile("list.txt"));
        QCOMPARE(pipe.Unread(), 4096 - 101);
        QCOMPARE(list.Count(), 0);
    }

private:
    std::unique_ptr<testsupport::CurrentFolder> folder_;
};

QTEST_GUILESS_MAIN(OpenSourcesTest)
#include "OpenSourcesTest.moc"
