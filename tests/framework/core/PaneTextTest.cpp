// A file read into a pane's text: line breaks made CR LF, every other byte kept (NUL too), an
// equal text leaving the pane alone, a text too long for the pane; a line appended to a pane;
// the pane's lines.
#include <QtTest>

#include <memory>

#include "Errors.h"
#include "Strings.h"
#include "TestFiles.h"
#include "TextBuffer.h"

using testsupport::Bytes;
using testsupport::TTextBuffer;

namespace {

// A pane that counts how often its whole text is replaced.
class CountingPane : public TTextBuffer {
public:
    using TTextBuffer::TTextBuffer;
    // Counts the call, then hands the bytes to the base class. Loads reach this override through
    // the virtual call. The text given to the constructor isn't counted, as a base constructor
    // can't dispatch to a derived override.
    void SetText(std::string bytes) override {
        ++replacements;
        TTextBuffer::SetText(std::move(bytes));
    }
    // Starts at 0 once the base is constructed, so a test reads only what happened after the pane
    // got its first text.
    int replacements = 0;
};

}  // namespace

// Qt Test runs each slot that has a `_data` partner once per row of it, with init() and cleanup()
// around every row.
class PaneTextTest : public QObject {
    Q_OBJECT

private slots:
    // A new folder for each row, so a page.txt written by one row can't be read by the next.
    void init() { folder_ = std::make_unique<testsupport::CurrentFolder>(); }
    // Releases the folder before the next init(). Otherwise make_unique would build the new folder
    // while the old one still existed.
    void cleanup() { folder_.reset(); }

    void normalisesLineBreaks_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        // A NUL has to be added as a byte array of its own: a literal converted without a length
        // would end at it.
        const QByteArray nul(1, '\0');
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("no break") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("CR LF stays") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb");
        QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
        // Only CR followed by LF is a pair. In the other order each byte is a break by itself, so
        // two bytes become four.
        QTest::newRow("LF CR: two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
        // The first CR is alone and the second pairs with the LF: two breaks, not three.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("LF CR LF") << QByteArray("a\n\r\nb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("only CR") << QByteArray("\r") << QByteArray("\r\n");
        QTest::newRow("only LF") << QByteArray("\n") << QByteArray("\r\n");
        QTest::newRow("final lone CR") << QByteArray("ab\r") << QByteArray("ab\r\n");
        QTest::newRow("final lone LF stays a break") << QByteArray("ab\n") << QByteArray("ab\r\n");
        // Splits as CR LF, LF, CR, CR: four breaks, so five bytes become eight.
        QTest::newRow("breaks only") << QByteArray("\r\n\n\r\r") << QByteArray("\r\n\r\n\r\n\r\n");
        QTest::newRow("NUL kept") << QByteArray("a") + nul + "b\nc"
                                  << QByteArray("a") + nul + "b\r\nc";
        // The NUL parts the pair, so both the CR and the LF count as lone breaks and five bytes
        // become seven.
        QTest::newRow("NUL between CR and LF")
            << QByteArray("a\r") + nul + "\nb" << QByteArray("a\r\n") + nul + "\r\nb";
        QTest::newRow("other bytes kept") << QByteArray("\t\x01\x7f\xd2\xe5\xe3\xff ")
                                          << QByteArray("\t\x01\x7f\xd2\xe5\xe3\xff ");
    }
    void normalisesLineBreaks() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        testsupport::Write("page.txt", Bytes(file));
        CountingPane pane("old text");
        pane.LoadFromFile("page.txt");
        QCOMPARE(Bytes(pane.Text()), text);
        // No row's text equals "old text", so each load must replace the text, and do it in one
        // call rather than piece by piece.
        QCOMPARE(pane.replacements, 1);
    }

    // Lone breaks on either side of the scanner's 16-byte blocks.
    void normalisesAtEveryOffset() {
        for (const char* lone : {"\r", "\n", "\n\r"}) {
            // Lengths up to 48 move the break through three blocks. At length 15 "\n\r" has its LF
            // as the last byte of the first block and its CR as the first of the second. At length
            // 7 with a single lone break, the later CR LF falls on bytes 15 and 16 and is split
            // the same way.
            for (int length = 0; length <= 48; ++length) {
                const QByteArray line(length, 'x');
                testsupport::Write("page.txt", Bytes(line + lone + line + "\r\n" + line));
                TTextBuffer pane;
                pane.LoadFromFile("page.txt");
                const QByteArray breaks = QByteArray(lone).size() == 2 ? "\r\n\r\n" : "\r\n";
                QCOMPARE(Bytes(pane.Text()), line + breaks + line + "\r\n" + line);
            }
        }
    }

    // Read a piece at a time, the text is the same as the rule gives over the whole, wherever
    // the pieces end: a CR at a piece's end with its LF opening the next, NULs, breaks only.
    void normalisesAcrossPieces_data() {
        // No column for the result: the test compares with what NormaliseLineBreaks gives for the
        // whole file, and normalisesLineBreaks covers the rule itself.
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n");
        QTest::newRow("lone CR") << QByteArray("ab\rcd\r");
        QTest::newRow("lone LF") << QByteArray("\nab\ncd\n");
        QTest::newRow("LF CR LF") << QByteArray("a\n\r\nb");
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb\r\r");
        // The length keeps the NULs. The literal spells six bytes, and the seventh is its own
        // terminator, so the file ends in two NULs.
        QTest::newRow("NUL between CR and LF") << QByteArray("a\r\0\nb\0", 7);
        QTest::newRow("NULs and breaks") << QByteArray("\0\r\n\0\n\r\0", 7);
        QTest::newRow("breaks only") << QByteArray("\r\n\n\r\r\n\r\n\n\n\r\r");
        QTest::newRow("Windows-1251 bytes") << QByteArray("\xd2\xe5\xe3\r\n\xff\n\xc0");
    }
    void normalisesAcrossPieces() {
        QFETCH(QByteArray, file);
        const std::string whole = framework::NormaliseLineBreaks(Bytes(file));
        const std::string_view bytes(file.constData(), static_cast<size_t>(file.size()));
        // One cut anywhere.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            // A new one for each cut, because it has to remember between calls whether the last
            // piece ended in a CR.
            framework::LineBreakNormaliser normaliser;
            std::string joined, scratch;
            // The result is appended before scratch is passed in again, so the next call may
            // overwrite it.
            joined += normaliser.Next(bytes.substr(0, cut), scratch);
            joined += normaliser.Next(bytes.substr(cut), scratch);
            QCOMPARE(Bytes(joined), Bytes(whole));
        }
        // Read from the file in pieces of every small size.
        testsupport::Write("page.txt", Bytes(file));
        // At size 1 every CR LF is split between two reads; the larger sizes shift where the
        // pieces end.
        for (size_t pieceSize = 1; pieceSize <= 4; ++pieceSize) {
            TTextBuffer pane("old");
            pane.LoadFromFile("page.txt", pieceSize);
            QCOMPARE(Bytes(pane.Text()), Bytes(whole));
        }
    }

    // Reading the file again over an unchanged pane doesn't touch it; over an edited one it
    // puts the file's text back.
    void equalTextLeavesThePaneAlone_data() {
        QTest::addColumn<QByteArray>("pane");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("replacements");
        QTest::newRow("same bytes") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n") << 0;
        // The comparison must use the normalised text: the file's four bytes differ from the
        // pane's six, yet nothing is replaced.
        QTest::newRow("same once normalised")
            << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\r") << 0;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << 0;
        QTest::newRow("same with NUL") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3) << 0;
        QTest::newRow("edited") << QByteArray("a\r\nB\r\n") << QByteArray("a\nb\n") << 1;
        // Fails if the comparison stops at the NUL, where both texts still look equal.
        QTest::newRow("differs after a NUL") << QByteArray("a\0b", 3) << QByteArray("a\0c", 3) << 1;
        // The old text is only the start of the new "a\r\n", so the lengths have to be compared as
        // well.
        QTest::newRow("a longer file") << QByteArray("a") << QByteArray("a\n") << 1;
        QTest::newRow("an emptied file") << QByteArray("a") << QByteArray() << 1;
    }
    void equalTextLeavesThePaneAlone() {
        QFETCH(QByteArray, pane);
        QFETCH(QByteArray, file);
        QFETCH(int, replacements);
        testsupport::Write("page.txt", Bytes(file));
        CountingPane memo(Bytes(pane));
        memo.LoadFromFile("page.txt");
        QCOMPARE(memo.replacements, replacements);
        // Holds for both outcomes: a pane left alone already has this text, and a replaced one has
        // just received it.
        QCOMPARE(Bytes(memo.Text()), Bytes(framework::NormaliseLineBreaks(Bytes(file))));
    }

    // The pane's capacity counts the text as it will hold it, breaks made CR LF.
    void textTooLongKeepsTheOldText_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("fits");
        QTest::newRow("capacity exactly") << QByteArray("abcde") << true;
        QTest::newRow("one byte over") << QByteArray("abcdef") << false;
        // Five bytes in the file would fit, but the LF becomes CR LF and makes six.
        QTest::newRow("too long once normalised") << QByteArray("abc\nd") << false;
        // Four bytes grow to five, exactly the capacity.
        QTest::newRow("fits with CR LF") << QByteArray("ab\nc") << true;
    }
    void textTooLongKeepsTheOldText() {
        QFETCH(QByteArray, file);
        QFETCH(bool, fits);
        testsupport::Write("page.txt", Bytes(file));
        CountingPane pane("old", 5);
        bool raised = false;
        try {
            pane.LoadFromFile("page.txt");
        } catch (const framework::EOutOfResources& error) {
            raised = true;
            QCOMPARE(error.Message(), std::string("Text exceeds memo capacity"));
        }
        // Checks both directions: a text that fits must not raise, and one that doesn't must.
        QCOMPARE(raised, !fits);
        // SetText counts on entry, so 0 also shows that the load fails before it tries to replace
        // the text.
        QCOMPARE(pane.replacements, fits ? 1 : 0);
        if (!fits)
            QCOMPARE(pane.Text(), std::string("old"));
    }

    void failedOpenKeepsTheText() {
        CountingPane pane("old\r\n");
        QVERIFY_THROWS_EXCEPTION(framework::EFOpenError, pane.LoadFromFile("missing.txt"));
        // A folder can be opened for reading on POSIX systems, so it has to be refused explicitly,
        // with the same error as a missing file.
        QVERIFY_THROWS_EXCEPTION(framework::EFOpenError, pane.LoadFromFile("."));
        QCOMPARE(pane.Text(), std::string("old\r\n"));
        QCOMPARE(pane.replacements, 0);
    }

    void appendsALine_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("result");
        // In every row exactly one CR LF is added. It goes after the line if the text is empty or
        // ends in a break, else before the line.
        QTest::newRow("empty text")
            << QByteArray() << QByteArray("<b></b>") << QByteArray("<b></b>\r\n");
        QTest::newRow("design text") << QByteArray("Memo1\r\n") << QByteArray("<b></b>")
                                     << QByteArray("Memo1\r\n<b></b>\r\n");
        // The break goes in front to end "typed", and the new line is left without one.
        QTest::newRow("text without a final break")
            << QByteArray("typed") << QByteArray("<b></b>") << QByteArray("typed\r\n<b></b>");
        QTest::newRow("empty line, empty text")
            << QByteArray() << QByteArray() << QByteArray("\r\n");
        QTest::newRow("empty line after a break")
            << QByteArray("a\r\n") << QByteArray() << QByteArray("a\r\n\r\n");
        // The break ends "a", and the empty line after it adds no bytes.
        QTest::newRow("empty line, no break")
            << QByteArray("a") << QByteArray() << QByteArray("a\r\n");
        // The end of the text is found by its length, not by a NUL: this text doesn't end in a
        // break, so the break goes first.
        QTest::newRow("text ending in a NUL")
            << QByteArray("a\0", 2) << QByteArray("s") << QByteArray("a\0\r\ns", 5);
        QTest::newRow("Cyrillic line") << QByteArray("x\r\n") << QByteArray("\xd2\xe5\xe3")
                                       << QByteArray("x\r\n\xd2\xe5\xe3\r\n");
    }
    void appendsALine() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, result);
        CountingPane pane(Bytes(text));
        pane.Add(Bytes(line));
        QCOMPARE(Bytes(pane.Text()), result);
        QCOMPARE(pane.replacements, 0);  // an append, not a new text
    }

    void appendingTwiceGivesTwoLines() {
        TTextBuffer pane("Memo1\r\n");
        pane.Add("<i></i>");
        pane.Add("<i></i>");
        QCOMPARE(pane.Text(), std::string("Memo1\r\n<i></i>\r\n<i></i>\r\n"));
        // The first Add leaves the text without a final break, so the second puts its break in
        // front again. The text keeps its form however many lines are added.
        TTextBuffer typed("typed");
        typed.Add("<i></i>");
        typed.Add("<i></i>");
        QCOMPARE(typed.Text(), std::string("typed\r\n<i></i>\r\n<i></i>"));
    }

    void paneLines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<ByteLines>("lines");
        QTest::newRow("empty") << QByteArray() << ByteLines{};
        QTest::newRow("one line") << QByteArray("a") << ByteLines{"a"};
        QTest::newRow("final break") << QByteArray("a\r\nb\r\n") << ByteLines{"a", "b"};
        // A break ends a line and doesn't begin another, so a lone one gives one empty line, not
        // two.
        QTest::newRow("only a break") << QByteArray("\r\n") << ByteLines{""};
        QTest::newRow("empty line inside") << QByteArray("a\r\n\r\nb") << ByteLines{"a", "", "b"};
        QTest::newRow("NUL inside a line")
            << QByteArray("a\0b\r\nc", 6) << ByteLines{QByteArray("a\0b", 3), "c"};
    }
    void paneLines() {
        QFETCH(QByteArray, text);
        QFETCH(ByteLines, lines);
        const TTextBuffer pane(Bytes(text));
        ByteLines read;
        for (int i = 0; i < pane.Count(); ++i)
            read << Bytes(pane.Get(i));
        QCOMPARE(read, lines);
        // The nearest indexes outside at either end. For the empty pane the second is 0, so even
        // the first line is refused there.
        for (const int outside : {-1, static_cast<int>(lines.size())}) {
            try {
                pane.Get(outside);
                QFAIL("no error");
            } catch (const framework::EStringListError& error) {
                // The message carries the index asked for, such as "(-1)", or "(2)" for a pane of
                // two lines.
                QCOMPARE(error.Message(),
                         "List index out of bounds (" + std::to_string(outside) + ")");
            }
        }
    }

private:
    // Held only while a row runs; null before init() and after cleanup().
    std::unique_ptr<testsupport::CurrentFolder> folder_;
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(PaneTextTest)
#include "PaneTextTest.moc"
