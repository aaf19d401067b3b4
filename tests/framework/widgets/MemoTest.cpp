// The editor pane as a plain edit control on a real window: what it looks like, the keys it
// answers (and those of Scintilla's it doesn't), Enter and Tab, typed text in either code page,
// its lines, a fresh scroll width for every new text, a file read in pieces straight into it, and
// a text too big for the pane or for memory refused with the old text kept.
#include <QScrollBar>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "MemoEditor.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using framework::AnsiCodePage;
using framework::MemoEditor;
using testsupport::Bytes;
using Sci = QsciScintillaBase;

// Drives the editor pane through a form on a real window, partly through the pane's text interface
// and partly through Scintilla messages and simulated keys, so that each side can be checked
// against the other. Each test function and each data row gets a new form from init(), and
// cleanup() puts the process-wide code page back, so no case depends on the one before. The
// loading tests use the caret as a marker: a replaced text sends it to 0, a text left alone keeps
// it. The tests for lack of memory put a limit on the whole process for the length of one action
// and lift it before anything is compared.
class MemoTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row as well as each plain test. Waiting for the window to be exposed
    // matters because scroll bar visibility and measured widths mean nothing before it is on the
    // screen.
    void init() {
        form_ = std::make_unique<testsupport::PaneForm>();
        form_->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form_->Widget()));
    }

    // The code page is shared by the whole process, so a row that selected CP1251 would change how
    // the next test's bytes are read if it weren't put back here.
    void cleanup() {
        form_.reset();
        AnsiCodePage::SelectLocale();
    }

    void looksLikeAPlainEditControl() {
        Pane().SetText("Memo1\r\n");
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETMARGINS), 0L);
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETWRAPMODE), long(Sci::SC_WRAP_NONE));
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETEOLMODE), long(Sci::SC_EOL_CRLF));
        // Both scroll bars, even for a text that fits.
        QVERIFY(Editor().verticalScrollBar()->isVisible());
        QVERIFY(Editor().horizontalScrollBar()->isVisible());
        // Scintilla copies the font name into the caller's buffer, so the buffer has to be large
        // enough for a family name and its final NUL.
        char family[128] = {};
        Editor().SendScintilla(Sci::SCI_STYLEGETFONT, Sci::STYLE_DEFAULT, family);
        QFont sans(QStringLiteral("sans-serif"));
        sans.setStyleHint(QFont::SansSerif);
        // Where Tahoma isn't installed, the family that the system resolves "sans-serif" to is
        // accepted instead; QFontInfo gives the font really used, not the one asked for.
        QVERIFY2(QString(family) == "Tahoma" || QString(family) == QFontInfo(sans).family(),
                 family);
        QCOMPARE(Editor().SendScintilla(Sci::SCI_STYLEGETSIZE, Sci::STYLE_DEFAULT), 8L);
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETCODEPAGE), long(Sci::SC_CP_UTF8));
        // The system's colours, followed when they change.
        QPalette colours = Editor().palette();
        colours.setColor(QPalette::Base, QColor(0x10, 0x20, 0x30));
        colours.setColor(QPalette::Text, QColor(0xF0, 0xE0, 0xD0));
        Editor().setPalette(colours);
        // Scintilla keeps colours as 0xBBGGRR, the reverse of QColor's order of arguments: red
        // 0x10, green 0x20, blue 0x30 reads back as 0x302010.
        QCOMPARE(Editor().SendScintilla(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT), 0x302010L);
        QCOMPARE(Editor().SendScintilla(Sci::SCI_STYLEGETFORE, Sci::STYLE_DEFAULT), 0xD0E0F0L);
    }

    void keys_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("text");
        // The text is "  ab cd" CR LF "ef", the caret before "cd".
        const QByteArray same("  ab cd\r\nef");
        QTest::newRow("Enter gives CR LF") << "Return" << QByteArray("  ab \r\ncd\r\nef");
        QTest::newRow("Shift+Enter too") << "Shift+Return" << QByteArray("  ab \r\ncd\r\nef");
        QTest::newRow("Backspace") << "Backspace" << QByteArray("  abcd\r\nef");
        QTest::newRow("Delete") << "Del" << QByteArray("  ab d\r\nef");
        // The line begins with two spaces, so this row tells the true line start (x before the
        // spaces) from the first character that isn't blank (x before "ab").
        QTest::newRow("Home to the line's start") << "Home, X" << QByteArray("x  ab cd\r\nef");
        QTest::newRow("End") << "End, X" << QByteArray("  ab cdx\r\nef");
        QTest::newRow("Ctrl+End") << "Ctrl+End, X" << QByteArray("  ab cd\r\nefx");
        QTest::newRow("Ctrl+A selects all") << "Ctrl+A, X" << QByteArray("x");
        // Two typed letters go with a single undo, so typing in a row has to be grouped into one
        // step.
        QTest::newRow("Ctrl+Z undoes typing") << "X, Y, Ctrl+Z" << same;
        QTest::newRow("Insert doesn't overtype") << "Ins, X" << QByteArray("  ab xcd\r\nef");
        QTest::newRow("Ctrl+D: no line duplicated") << "Ctrl+D" << same;
        QTest::newRow("Ctrl+L: no line cut") << "Ctrl+L" << same;
        QTest::newRow("Ctrl+Shift+L: no line deleted") << "Ctrl+Shift+L" << same;
        QTest::newRow("Ctrl+T: no lines swapped") << "Ctrl+T" << same;
        QTest::newRow("Ctrl+Shift+Backspace: nothing deleted") << "Ctrl+Shift+Backspace" << same;
        QTest::newRow("Ctrl+Shift+Del: nothing deleted") << "Ctrl+Shift+Del" << same;
        // Shift+End first selects "cd": without a selection the text would stay the same even if
        // the upper case command were still bound.
        QTest::newRow("Ctrl+Shift+U: no upper case") << "Shift+End, Ctrl+Shift+U" << same;
        QTest::newRow("Ctrl+Tab types no tab") << "Ctrl+Tab" << same;
    }
    // Replays a row's key sequence one chord at a time on a fresh text. QKeySequence holds at most
    // four chords, which bounds the length of a row.
    void keys() {
        QFETCH(QString, keys);
        QFETCH(QByteArray, text);
        Pane().SetText("  ab cd\r\nef");
        Editor().setFocus();
        // Position 5 is just before "cd": two spaces, "a", "b" and a space take positions 0 to 4.
        Editor().SendScintilla(Sci::SCI_GOTOPOS, 5UL);
        const QKeySequence sequence(keys);
        for (int i = 0; i < sequence.count(); ++i) {
            // The key goes without Shift unless the row names it, which is why "X" in a row types
            // a small x.
            QTest::keyClick(&Editor(), sequence[i].key(), sequence[i].keyboardModifiers());
        }
        QCOMPARE(Bytes(Pane().Text()), text);
        // Checked after every row, but it is the Insert row that needs it: the mode must stay off,
        // not just leave this one text right.
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETOVERTYPE), 0L);
    }

    void tabMovesTheFocus() {
        Pane().SetText("Memo1\r\n");
        // A widget gets the keyboard focus only in an active window, so activation is waited for
        // before the focus is set.
        form_->Widget()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_->Widget()));
        Editor().setFocus();
        QTRY_VERIFY(Editor().hasFocus());
        QTest::keyClick(&Editor(), Qt::Key_Tab);
        QTRY_VERIFY(form_->next->hasFocus());
        // Shift+Tab arrives in Qt as Key_Backtab with the Shift modifier, not as Key_Tab. The text
        // is compared last, to show that neither key left a tab character behind.
        QTest::keyClick(form_->next, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(Editor().hasFocus());
        QCOMPARE(Bytes(Pane().Text()), QByteArray("Memo1\r\n"));
    }

    void typedTextIsInTheCodePage_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("text");
        // The same three characters take six bytes in UTF-8 (two, one and three) and three in
        // Windows-1251, where each has a byte of its own.
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << "Жx€"
                               << QByteArray("\xD0\x96x\xE2\x82\xAC");
        QTest::newRow("Windows-1251") << QByteArray("CP1251") << "Жx€" << QByteArray("\xC6x\x88");
        // A character that the code page can't hold becomes one question mark, and the typing
        // after it goes on as usual.
        QTest::newRow("Windows-1251 lacks the character")
            << QByteArray("CP1251") << "中x" << QByteArray("?x");
    }
    void typedTextIsInTheCodePage() {
        QFETCH(QByteArray, codeset);
        QFETCH(QString, typed);
        QFETCH(QByteArray, text);
        // Selected before the text is set and typed, since both the typing and the reading back go
        // through the current code page; cleanup() undoes it.
        AnsiCodePage::Select(codeset.toStdString());
        Pane().SetText("");
        Editor().setFocus();
        testsupport::Type(&Editor(), typed);
        QCOMPARE(Bytes(Pane().Text()), text);
    }

    void linesAreTheTextSplitAtCrLf_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
        // A final CR LF ends the last line and doesn't begin an empty one, so this text counts one
        // line; "a", CR LF, CR LF, "b" counts three, the middle one empty.
        QTest::newRow("design text") << QByteArray("Memo1\r\n") << QList<QByteArray>{"Memo1"};
        QTest::newRow("no final break")
            << QByteArray("a\r\n\r\nb") << QList<QByteArray>{"a", "", "b"};
        // The lengths are given because a QByteArray made from a bare literal would stop at the
        // NUL: six bytes for the whole text, three for its first line.
        QTest::newRow("NUL inside a line")
            << QByteArray("a\0b\r\nc", 6) << QList<QByteArray>{QByteArray("a\0b", 3), "c"};
    }
    void linesAreTheTextSplitAtCrLf() {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        Pane().SetText(text.toStdString());
        QCOMPARE(Pane().Count(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(Bytes(Pane().Get(i)), lines[i]);
        // Count() is the first index past the end, so the message must carry that number; for the
        // empty text it is 0, which shows that even the first line is refused.
        const std::string error = testsupport::ErrorOf([&] { Pane().Get(Pane().Count()); });
        QCOMPARE(error, "List index out of bounds (" + std::to_string(lines.size()) + ")");
    }

    void newTextMeasuresItsWidthAfresh() {
        Pane().SetText(std::string(3000, 'w'));
        // The width is waited for because Scintilla widens its scroll range as it lays out and
        // paints the line, not when the text is set.
        QTRY_VERIFY(Editor().SendScintilla(Sci::SCI_GETSCROLLWIDTH) > Editor().width());
        Editor().SendScintilla(Sci::SCI_GOTOPOS, 2999UL);
        QTRY_VERIFY(Editor().SendScintilla(Sci::SCI_GETXOFFSET) > 0);
        Pane().SetText("short\r\n");
        // No waiting here, unlike above: width, horizontal offset and caret must already be reset
        // when SetText returns, or the short text would show up scrolled out of view.
        QVERIFY(Editor().SendScintilla(Sci::SCI_GETSCROLLWIDTH) < Editor().width());
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETXOFFSET), 0L);
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETCURRENTPOS), 0L);
    }

    // A file read a piece at a time straight into the pane, wherever the pieces end: a text
    // equal to the pane's leaves it alone (the caret where it was), any other replaces it; in
    // Windows-1251 the pane holds each byte's UTF-8 form.
    void loadsAFileInPieces_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<bool>("changes");
        const QByteArray utf8("UTF-8"), cp1251("CP1251");
        const QByteArray text("ab\r\ncd");
        QTest::newRow("equal, one piece") << utf8 << text << QByteArray("ab\ncd") << 1024 << false;
        // With pieces of one byte the CR comes alone at the end of a piece, so whether it needs an
        // LF is known only from the next one.
        QTest::newRow("equal, byte pieces") << utf8 << text << QByteArray("ab\rcd") << 1 << false;
        QTest::newRow("differs in the first piece")
            << utf8 << text << QByteArray("xb\ncd") << 2 << true;
        QTest::newRow("differs in the last piece")
            << utf8 << text << QByteArray("ab\ncx") << 2 << true;
        // The file becomes "ab" CR LF, which matches the pane's text as far as it goes; only the
        // end of the file shows that "cd" has to go.
        QTest::newRow("the file the text's start")
            << utf8 << text << QByteArray("ab\n") << 3 << true;
        // The reverse case: the pane's text is used up while the file still has a break to give.
        QTest::newRow("the text the file's start")
            << utf8 << text << QByteArray("ab\ncd\n") << 1 << true;
        QTest::newRow("an empty file") << utf8 << text << QByteArray() << 1 << true;
        // A comparison that stopped at the NUL would take these two texts for equal.
        QTest::newRow("a NUL, then a change")
            << utf8 << QByteArray("a\0b", 3) << QByteArray("a\0c", 3) << 1 << true;
        QTest::newRow("Cyrillic, equal") << cp1251 << QByteArray("\xd2\xe5\xe3\r\n")
                                         << QByteArray("\xd2\xe5\xe3\n") << 1 << false;
        QTest::newRow("Cyrillic, changed") << cp1251 << QByteArray("\xd2\xe5\xe3\r\n")
                                           << QByteArray("\xd2\xe5\xe4\n") << 2 << true;
    }
    void loadsAFileInPieces() {
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, file);
        QFETCH(int, pieceSize);
        QFETCH(bool, changes);
        AnsiCodePage::Select(codeset.toStdString());
        testsupport::TemporaryFolder folder;
        const QString path = folder.filePath("page.txt");
        QVERIFY(testsupport::WriteFile(path, file));
        Pane().SetText(old.toStdString());
        // Position 1 is where neither a new text nor a fresh pane would leave the caret, so
        // finding it there at the end proves the old text was never replaced.
        Editor().SendScintilla(Sci::SCI_GOTOPOS, 1);
        Pane().LoadFromFile(testsupport::Path(path), static_cast<size_t>(pieceSize));
        const std::string text = framework::NormaliseLineBreaks(file.toStdString());
        QCOMPARE(Bytes(Pane().Text()), Bytes(text));
        // The pane's length is in UTF-8 bytes, not in those of the code page: three Cyrillic
        // letters and CR LF are 5 bytes in Windows-1251 but 3 * 2 + 2 = 8 in the pane.
        QCOMPARE(static_cast<size_t>(Editor().SendScintilla(Sci::SCI_GETLENGTH)),
                 AnsiCodePage::Current().ToUtf8(text).size());
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETCURRENTPOS), changes ? 0L : 1L);
    }

    // A pipe has no size to make the document for: its text is held until whole, and the same
    // rules hold.
    void loadsAPipe_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("piped");
        QTest::addColumn<bool>("changes");
        QTest::newRow("new text") << QByteArray("ab") << QByteArray("a\nb\rc") << true;
        QTest::newRow("equal text") << QByteArray("a\r\nb") << QByteArray("a\nb") << false;
        QTest::newRow("the text's start") << QByteArray("a\r\nb") << QByteArray("a\n") << true;
        QTest::newRow("nothing") << QByteArray("ab") << QByteArray() << true;
        // With pieces of two bytes, "xx" differs and "ab" then equals the beginning of the old
        // text; once a difference is found, the comparison must not start again from the top.
        QTest::newRow("differs, then like the old text's start")
            << QByteArray("abcd") << QByteArray("xxab") << true;
    }
    void loadsAPipe() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, piped);
        QFETCH(bool, changes);
        testsupport::TemporaryFolder folder;
        const std::string path = testsupport::Path(folder.filePath("pipe"));
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        // The test's own reading end keeps what the writer leaves until the pane reads it.
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Opened after the reader on purpose: a non-blocking open for writing fails on a pipe that
        // nobody has open for reading.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // For the empty row a write of no bytes returns 0, which equals the size and counts as
        // written. The writer is closed before the load, so that the pane meets the end of the
        // text after the last byte.
        const bool written = ::write(writer, piped.constData(), piped.size()) == piped.size();
        ::close(writer);
        Pane().SetText(old.toStdString());
        Editor().SendScintilla(Sci::SCI_GOTOPOS, 1);
        Pane().LoadFromFile(path, 2);
        ::close(reader);
        // Checked only after both ends are closed, because a failing QVERIFY returns from the test
        // at once and would leave them open.
        QVERIFY(written);
        QCOMPARE(Bytes(Pane().Text()), Bytes(framework::NormaliseLineBreaks(piped.toStdString())));
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETCURRENTPOS), changes ? 0L : 1L);
    }

    // A file larger than the pane takes fails before a byte of it is read; the old text stays.
    void fileLargerThanThePaneKeepsTheOldText() {
        testsupport::TemporaryFolder folder;
        const std::string path = testsupport::Path(folder.filePath("huge.txt"));
        // One byte past the limit, the smallest size that must be refused. The sum is done in
        // off_t, and the file is sparse, so it costs no disk space.
        QVERIFY(SparseFile(path, off_t{MemoEditor::kMaxBytes} + 1));
        Pane().SetText("Memo1\r\n");
        Editor().SendScintilla(Sci::SCI_GOTOPOS, 2);
        const std::string error = testsupport::ErrorOf([&] { Pane().LoadFromFile(path); });
        QCOMPARE(error, std::string("Text exceeds memo capacity"));
        QCOMPARE(Bytes(Pane().Text()), QByteArray("Memo1\r\n"));
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETCURRENTPOS), 2L);
    }

    // A file that doesn't fit in memory fails as it is read, the old text staying.
    void fileTooBigForMemoryKeepsTheOldOne() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than any limit lets through");
#endif
        testsupport::TemporaryFolder folder;
        const std::string path = testsupport::Path(folder.filePath("big.txt"));
        // 512 MB is twice the room that the limit below leaves, so the text can't fit however it
        // is held.
        QVERIFY(SparseFile(path, 512 << 20));
        Pane().SetText("Memo1\r\n");
        const std::string error = ErrorIn256MbMore([&] { Pane().LoadFromFile(path); });
        QCOMPARE(error, std::string("Text exceeds memo capacity"));
        QCOMPARE(Bytes(Pane().Text()), QByteArray("Memo1\r\n"));
        // SetText left the caret at 0 and the failed load must not have moved it, so the letter
        // lands in front of the old text.
        QTest::keyClicks(&Editor(), "x");  // still a working pane
        QCOMPARE(Bytes(Pane().Text()), QByteArray("xMemo1\r\n"));
    }

    void textTooBigForMemoryKeepsTheOldOne() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than any limit lets through");
#endif
        Pane().SetText("Memo1\r\n");
        // Allocated before the limit is worked out, so these 512 MB count as already in use;
        // moving the string into SetText avoids a copy that would fail before the pane is reached.
        std::string big(512 << 20, 'x');
        // Room for the text in memory once, not a second time in the pane.
        const std::string error = ErrorIn256MbMore([&] { Pane().SetText(std::move(big)); });
        QCOMPARE(error, std::string("Text exceeds memo capacity"));
        QCOMPARE(Bytes(Pane().Text()), QByteArray("Memo1\r\n"));
        QTest::keyClicks(&Editor(), "x");  // still a working pane
        QCOMPARE(Bytes(Pane().Text()), QByteArray("xMemo1\r\n"));
    }

private:
    // A file of `size` bytes that takes no room on the disk, read without touching it.
    static bool SparseFile(const std::string& path, off_t size) {
        // ftruncate sets the size without writing, which leaves a hole that reads as zero bytes.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const bool sized = fd >= 0 && ::ftruncate(fd, size) == 0;
        // The order matters: close is called for every file that was opened, even if setting its
        // size failed, and never for a descriptor that open didn't give.
        return fd >= 0 && ::close(fd) == 0 && sized;
    }

    // The error `action` raises with only 256 MB more address space than is in use.
    template <class Action>
    static std::string ErrorIn256MbMore(Action&& action) {
        // Failures to set up or lift the limit come back as texts of their own, which match no
        // expected message, so the comparison in the test fails and shows the reason.
        rlimit previous{};
        if (getrlimit(RLIMIT_AS, &previous) != 0)
            return "can't read the memory limit";
        rlimit limit = previous;
        // Only the soft limit is lowered. The hard one stays, so an ordinary process may raise the
        // soft limit to its old value afterwards.
        limit.rlim_cur = AddressSpaceInUse() + (256 << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return "can't limit the memory";
        // ErrorOf hands the error back as text, so control returns here and the limit is lifted
        // before the test compares or types anything.
        const std::string error = testsupport::ErrorOf(std::forward<Action>(action));
        if (setrlimit(RLIMIT_AS, &previous) != 0)
            return "can't lift the memory limit";
        return error;
    }

    // The limit covers the whole address space, so the base must be the virtual size (VmSize), not
    // the memory resident at the moment.
    static rlim_t AddressSpaceInUse() {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The line reads like "VmSize:   200000 kB": dropping the 7 characters of the label
            // and the blanks leaves "200000 kB", whose first word times 1024 gives 204800000
            // bytes.
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ')[0].toULong() << 10;
        }
        return 0;
    }

    framework::TPaneText& Pane() {
        return form_->memo.Lines();
    }
    // The cast isn't checked at run time: it relies on the memo's widget being a MemoEditor.
    MemoEditor& Editor() {
        return *static_cast<MemoEditor*>(form_->memo.Widget());
    }

    std::unique_ptr<testsupport::PaneForm> form_;
};

QTEST_MAIN(MemoTest)
#include "MemoTest.moc"
