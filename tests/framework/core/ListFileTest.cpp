// A file read into a list's entries: where lines end, what a NUL does, a list that refuses
// entries, a file that can't be read, and reading entries by index.
#include <QtTest>

#include <climits>
#include <memory>

#include "Errors.h"
#include "Strings.h"
#include "TestFiles.h"

using framework::TStringList;
using testsupport::Bytes;

namespace {

// Reads the list through Count() and Get() alone, so a comparison against the result catches a
// wrong number of entries as well as a wrong one.
ByteLines Entries(const TStringList& list) {
    ByteLines entries;
    for (int i = 0; i < list.Count(); ++i)
        entries << Bytes(list.Get(i));
    return entries;
}

// Appends to what the list already holds. An entry beyond the list's capacity makes Add throw out
// of here, so a list with a limit is filled no further than that.
void Fill(TStringList& list, const ByteLines& entries) {
    for (const QByteArray& entry : entries)
        list.Add(Bytes(entry));
}

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// supplies rows; init() and cleanup() surround every such run.
class ListFileTest : public QObject {
    Q_OBJECT

private slots:
    // The tests name their files relative to the current folder, so this object has to live for
    // the whole run; a new one for each row keeps one row's list.txt from the next.
    void init() { folder_ = std::make_unique<testsupport::CurrentFolder>(); }
    void cleanup() { folder_.reset(); }

    void readsLines_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<ByteLines>("entries");
        // Built by count because a QByteArray made from the literal "\0" would stop at the NUL and
        // be empty.
        const QByteArray nul(1, '\0');
        QTest::newRow("empty file") << QByteArray() << ByteLines{};
        QTest::newRow("one line, no break") << QByteArray("abc") << ByteLines{"abc"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << ByteLines{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << ByteLines{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb") << ByteLines{"a", "b"};
        QTest::newRow("mixed breaks")
            << QByteArray("a\r\nb\rc\nd") << ByteLines{"a", "b", "c", "d"};
        // Only CR followed by LF pairs up: here LF ends "a", then CR ends an empty line.
        QTest::newRow("LF CR: two breaks") << QByteArray("a\n\rb") << ByteLines{"a", "", "b"};
        // The first CR is followed by another CR, so it ends "a" alone; the second pairs with the
        // LF and ends an empty line.
        QTest::newRow("CR CR LF: two breaks") << QByteArray("a\r\r\nb") << ByteLines{"a", "", "b"};
        QTest::newRow("LF LF: an empty line") << QByteArray("a\n\nb") << ByteLines{"a", "", "b"};
        QTest::newRow("final CR LF adds no entry")
            << QByteArray("a\r\nb\r\n") << ByteLines{"a", "b"};
        QTest::newRow("final CR adds no entry") << QByteArray("a\r") << ByteLines{"a"};
        QTest::newRow("final LF adds no entry") << QByteArray("a\n") << ByteLines{"a"};
        // The LF ends "a" and the CR ends an empty line; nothing follows the CR, so there is no
        // third entry.
        QTest::newRow("final LF CR adds one") << QByteArray("a\n\r") << ByteLines{"a", ""};
        QTest::newRow("only CR LF") << QByteArray("\r\n") << ByteLines{""};
        QTest::newRow("only LF LF") << QByteArray("\n\n") << ByteLines{"", ""};
        QTest::newRow("empty lines inside")
            << QByteArray("\r\na\r\n\r\nb") << ByteLines{"", "a", "", "b"};
        // The unfinished line before the NUL still counts as an entry, while everything after it
        // is dropped, line breaks included.
        QTest::newRow("NUL ends the text")
            << QByteArray("ab") + nul + "cd\r\nef" << ByteLines{"ab"};
        QTest::newRow("NUL first") << nul + "abc\r\n" << ByteLines{};
        QTest::newRow("NUL after CR LF") << QByteArray("a\r\n") + nul + "b" << ByteLines{"a"};
        QTest::newRow("NUL after lone CR") << QByteArray("a\r") + nul + "b" << ByteLines{"a"};
        QTest::newRow("NUL after LF LF") << QByteArray("a\n\n") + nul << ByteLines{"a", ""};
        // The high bytes are not valid UTF-8, so decoding them on the way would change them; the
        // blanks at both ends show that lines aren't trimmed.
        QTest::newRow("other bytes kept") << QByteArray(" \t\x01\x7f\xd2\xe5\xe3\xff \r\n")
                                          << ByteLines{" \t\x01\x7f\xd2\xe5\xe3\xff "};
    }
    void readsLines() {
        QFETCH(QByteArray, file);
        QFETCH(ByteLines, entries);
        testsupport::Write("list.txt", Bytes(file));
        TStringList list;
        // These must be gone after the load, even in the rows that expect no entries.
        Fill(list, {"old", "entries"});
        list.LoadFromFile("list.txt");
        QCOMPARE(Entries(list), entries);
    }

    // Lines that end on either side of the scanner's 16-byte blocks, with every kind of end.
    void findsLineEndsAtEveryOffset() {
        for (const char end : {'\r', '\n', '\0'}) {
            // The length is also the offset of the end byte, so it crosses the block borders at
            // 16, 32 and 48. With 16 and LF, the LF is the first byte of the second block and the
            // entries are sixteen x's and "tail".
            for (int length = 0; length <= 48; ++length) {
                const QByteArray line(length, 'x');
                testsupport::Write("list.txt", Bytes(line + end + "tail"));
                TStringList list;
                list.LoadFromFile("list.txt");
                ByteLines expected;
                // A break at offset 0 ends an empty line, which is an entry; a NUL there leaves no
                // text and no entry.
                if (length > 0 || end != '\0')
                    expected << line;
                if (end != '\0')
                    expected << "tail";
                QVERIFY2(Entries(list) == expected,
                         qPrintable(QString("end %1 after %2 bytes").arg(int(end)).arg(length)));
            }
        }
    }

    void refusedEntryStopsTheLoad_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<ByteLines>("entries");
        QTest::addColumn<bool>("refused");
        QTest::newRow("room for all")
            << 3 << QByteArray("a\r\nb\r\nc\r\n") << ByteLines{"a", "b", "c"} << false;
        QTest::newRow("one too many")
            << 2 << QByteArray("a\r\nb\r\nc\r\n") << ByteLines{"a", "b"} << true;
        QTest::newRow("no room") << 0 << QByteArray("a") << ByteLines{} << true;
        QTest::newRow("no room, empty file") << 0 << QByteArray() << ByteLines{} << false;
        // The explicit 8 carries the bytes past the NUL into the array. Only "a" precedes the NUL,
        // so a capacity of 1 is enough.
        QTest::newRow("lines after a NUL don't count")
            << 1 << QByteArray("a\r\n\0b\r\nc", 8) << ByteLines{"a"} << false;
    }
    void refusedEntryStopsTheLoad() {
        QFETCH(int, capacity);
        QFETCH(QByteArray, file);
        QFETCH(ByteLines, entries);
        QFETCH(bool, refused);
        testsupport::Write("list.txt", Bytes(file));
        TStringList list(capacity);
        bool raised = false;
        try {
            list.LoadFromFile("list.txt");
        } catch (const framework::EStringListError& error) {
            raised = true;
            QCOMPARE(error.Message(), std::string("Unable to insert a line"));
        }
        // Compared outside the catch, so a missing error fails the row as surely as an unexpected
        // one.
        QCOMPARE(raised, refused);
        // A refused load isn't rolled back: the entries added before the refusal stay, and the old
        // ones don't return.
        QCOMPARE(Entries(list), entries);
    }

    void refusedAddKeepsTheList() {
        TStringList list(2);
        Fill(list, {"a", "b"});
        QVERIFY_THROWS_EXCEPTION(framework::EStringListError, list.Add("c"));
        QCOMPARE(Entries(list), (ByteLines{"a", "b"}));
    }

    void failedOpenKeepsTheList_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("missing file") << QByteArray("missing.txt");
        QTest::newRow("missing folder") << QByteArray("nowhere/list.txt");
        // Linux lets a folder be opened for reading and fails only the read, yet the load must
        // report this as an open error too.
        QTest::newRow("a folder") << QByteArray(".");
        // Linux file systems commonly limit a name to 255 bytes, so 300 fails by its length.
        QTest::newRow("a name too long") << QByteArray(300, 'n');
    }
    void failedOpenKeepsTheList() {
        QFETCH(QByteArray, path);
        TStringList list;
        Fill(list, {"keep", "", "these"});
        int notices = 0;
        // Set after Fill, so that only notices from the load are counted. None may come: the file
        // has to be opened before the list announces or makes a change.
        list.OnChanging = [&](framework::TListChange) { ++notices; };
        list.OnChange = [&](framework::TListChange) { ++notices; };
        QVERIFY_THROWS_EXCEPTION(framework::EFOpenError, list.LoadFromFile(Bytes(path)));
        QCOMPARE(Entries(list), (ByteLines{"keep", "", "these"}));
        QCOMPARE(notices, 0);
    }

    // A view learns of a load once before the entries change and once after.
    void loadNotifiesAroundTheChange() {
        testsupport::Write("list.txt", "new\r\n");
        TStringList list;
        Fill(list, {"old"});
        QList<int> countsSeen;
        list.OnChanging = [&](framework::TListChange) { countsSeen << list.Count(); };
        // The factor of 10 tells the two handlers apart: one old entry gives 1 before the change,
        // one new entry gives 10 after it. A notice for each step of the load would add further
        // numbers.
        list.OnChange = [&](framework::TListChange) { countsSeen << list.Count() * 10; };
        list.LoadFromFile("list.txt");
        QCOMPARE(countsSeen, (QList<int>{1, 10}));
        QCOMPARE(Entries(list), ByteLines{"new"});
    }

    void indexOutOfBounds_data() {
        QTest::addColumn<ByteLines>("entries");
        QTest::addColumn<int>("index");
        QTest::newRow("-1 of none") << ByteLines{} << -1;
        QTest::newRow("0 of none") << ByteLines{} << 0;
        QTest::newRow("-1") << ByteLines{"a", ""} << -1;
        // With two entries the last valid index is 1, so Count() itself is the first one past the
        // end.
        QTest::newRow("Count()") << ByteLines{"a", ""} << 2;
        QTest::newRow("INT_MIN") << ByteLines{"a"} << INT_MIN;
        QTest::newRow("INT_MAX") << ByteLines{"a"} << INT_MAX;
    }
    void indexOutOfBounds() {
        QFETCH(ByteLines, entries);
        QFETCH(int, index);
        TStringList list;
        Fill(list, entries);
        try {
            list.Get(index);
            // Reached only if Get returns; QFAIL records the failure and leaves the test without
            // throwing.
            QFAIL("no error");
        } catch (const framework::EStringListError& error) {
            QCOMPARE(error.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
        QCOMPARE(Entries(list), entries);
    }

    void entriesReadBackExactly() {
        TStringList list;
        // Add takes an entry with a NUL inside, although loading a file would end the text there.
        Fill(list, {"first", "", QByteArray("\0x", 2), "last"});
        QCOMPARE(list.Get(1), std::string());
        QCOMPARE(list.Get(2), std::string("\0x", 2));
        QCOMPARE(list.Get(3), std::string("last"));
        // Text() puts CR LF after every entry, the last included: 7 + 2 + 4 + 6 = 19 bytes, given
        // explicitly because of the NUL.
        QCOMPARE(list.Text(), std::string("first\r\n\r\n\0x\r\nlast\r\n", 19));
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }

private:
    std::unique_ptr<testsupport::CurrentFolder> folder_;
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ListFileTest)
#include "ListFileTest.moc"
