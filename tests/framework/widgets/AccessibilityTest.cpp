// What screen readers get from the editor pane: an editable multi-line text whose offsets count
// UTF-16 code units whatever the bytes; characters, words and lines found as Qt's own rules find
// them in the whole text; the caret, the selection and edits through the interface; and an
// event for every change, sent once the change is made. It runs with Qt's AT-SPI bridge live, on
// a private session bus with the accessibility bus started on it, as when a screen reader runs.
#include <QAccessible>
#include <QTextBoundaryFinder>
#include <QtTest>

#include <vector>

#include "AccessibilityBus.h"
#include "CodePage.h"
#include "MemoEditor.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using framework::AnsiCodePage;
using framework::MemoEditor;
using testsupport::Bytes;
using Sci = QsciScintillaBase;

namespace {

// Qt's own answers over a whole text: what the pane's answers must match.
class WholeText final : public QAccessibleTextInterface {
public:
    // WholeText overrides only the members that QAccessibleTextInterface leaves pure virtual. The
    // lookups before, at and after an offset are inherited from Qt, and they work on what text()
    // and characterCount() return, so Ask() on this object gives Qt's own answer for the string
    // passed in.
    explicit WholeText(QString text) : text_(std::move(text)) {}
    // The end offset is exclusive, as in the interface, while mid() takes a length: text(4, 10)
    // becomes mid(4, 6).
    QString text(int startOffset, int endOffset) const override {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    // From here on the overrides are placeholders that let the class be instantiated. The boundary
    // lookups need no selection, caret or geometry.
    void selection(int, int*, int*) const override {}
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return {}; }

private:
    QString text_;
};

// One accessibility event, copied out of Qt's event object so that it can be read after the
// handler has returned. Offsets are in UTF-16 code units. An insertion fills only text, a removal
// only removed, an update both, and a caret move neither.
struct Heard {
    QAccessible::Event type;
    int position;
    QString text;
    QString removed;
};

// Qt takes a plain function as its update handler, so Listen() has no test object to write to and
// finds the current list through this pointer. init() points it at heard_ and cleanup() sets it
// back to null, which makes Listen() drop whatever arrives between tests.
std::vector<Heard>* heard = nullptr;

// Records the four text events that the tests check and ignores the rest. Events of other objects,
// such as the form around the pane, are dropped by the cast; without it a caret or text event from
// another widget could satisfy a wait meant for the editor.
void Listen(QAccessibleEvent* event) {
    if (!heard || !qobject_cast<MemoEditor*>(event->object()))
        return;
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            heard->push_back({e->type(), e->changePosition(), e->textInserted(), {}});
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            heard->push_back({e->type(), e->changePosition(), {}, e->textRemoved()});
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            heard->push_back({e->type(), e->changePosition(), e->textInserted(), e->textRemoved()});
            break;
        }
        // The position kept here is where the caret has moved to, not where text changed, so a
        // reader of Heard::position must look at the type first.
        case QAccessible::TextCaretMoved: {
            auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
            heard->push_back({e->type(), e->cursorPosition(), {}, {}});
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Each test changes the editor through Pane(), through key presses on Editor() or through the
// accessibility interface, then checks the result by another of these routes. Events take a
// separate path: Qt calls Listen(), which appends to heard_, and the tests wait on that list with
// Heard() before reading it. Qt Test calls init() and cleanup() around each data row as well as
// each plain test, so no row sees text, events or a code page left by the one before.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The bridge becomes active asynchronously, so the check is retried while the event loop
        // runs. With accessibility inactive Qt sends no updates to the handler, and the event test
        // would merely time out; failing here gives the reason.
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: Qt's AT-SPI bridge is off");
        // Installed once for the whole run. Whether anything is recorded is decided per test by
        // the heard pointer.
        QAccessible::installUpdateHandler(&Listen);
    }

    void init() {
        heard = &heard_;
        form_ = std::make_unique<testsupport::PaneForm>();
        form_->Show();
        // The geometry checks use characterRect() and offsetAtPoint(), so the window has to be on
        // screen before a test starts.
        QVERIFY(QTest::qWaitForWindowExposed(form_->Widget()));
        // Lets events still queued from building and showing the form arrive now, so that the
        // clear() below removes them. In the other order they would land in the test's own list.
        QCoreApplication::processEvents();
        heard_.clear();
    }

    void cleanup() {
        // Recording stops before the form goes, so events sent while the editor is destroyed are
        // not added to the list.
        heard = nullptr;
        form_.reset();
        // Undoes the code page that offsetsCountUtf16CodeUnits() selects. It belongs here rather
        // than at the end of that test because a failed check returns early, while cleanup() still
        // runs.
        AnsiCodePage::SelectLocale();
    }

    void isAnEditableMultiLineText() {
        QAccessibleInterface* pane = Interface();
        QVERIFY(pane);
        QCOMPARE(pane->role(), QAccessible::EditableText);
        QVERIFY(pane->state().editable);
        QVERIFY(pane->state().multiLine);
        QVERIFY(pane->textInterface());
        QVERIFY(pane->editableTextInterface());
        // The value must keep the CR LF pair: were it reduced to a single line feed, all offsets
        // after the first line would be off by one.
        Pane().SetText("Memo1\r\n");
        QCOMPARE(pane->text(QAccessible::Value), QString("Memo1\r\n"));
    }

    void offsetsCountUtf16CodeUnits_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII lines")
            << QByteArray("UTF-8") << QByteArray("ab\r\ncd") << QString("ab\r\ncd");
        QTest::newRow("Cyrillic") << QByteArray("UTF-8") << QByteArray("Жук\r\nжук")
                                  << QString("Жук\r\nжук");
        // Eight units against twelve bytes: 1 + 2 + 1 + 2 + 2 units, but 1 + 4 + 1 + 2 + 4 bytes
        // in UTF-8. An answer given in bytes or in code points (six) would fail.
        QTest::newRow("outside the BMP: two units")
            << QByteArray("UTF-8") << QByteArray("a😀b\r\n😀") << QString("a😀b\r\n😀");
        // Six bytes give six units: the cut-off sequence E2 82 counts as two replacement
        // characters, not one. The literal is split before "b" because a hex escape takes in every
        // hex digit that follows, and "b" is one.
        QTest::newRow("invalid bytes: one each") << QByteArray("UTF-8")
                                                 << QByteArray(
                                                        "a\xFF\xE2\x82"
                                                        "b\xC0")
                                                 << QString("a\uFFFD\uFFFD\uFFFDb\uFFFD");
        // The explicit length 3 keeps the NUL and the "b" after it; without it both strings would
        // end at the NUL.
        QTest::newRow("NUL") << QByteArray("UTF-8") << QByteArray("a\0b", 3)
                             << QString::fromUtf16(u"a\0b", 3);
        // In a single-byte code page one byte is one unit, eight in all, even for the euro sign,
        // which takes three bytes in UTF-8. Byte 98 has no character in Windows-1251 and is
        // expected as the control character U+0098.
        QTest::newRow("Windows-1251")
            << QByteArray("CP1251") << QByteArray("\xC6\xF3\xEA \x88\r\n\x98")
            << QString("Жук €\r\n\u0098");
        // With a count of 0 the loop in the test still runs once, for the caret and the empty text
        // at offset 0.
        QTest::newRow("empty") << QByteArray("UTF-8") << QByteArray() << QString();
    }
    void offsetsCountUtf16CodeUnits() {
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Selected before the text is set, since the same bytes stand for different characters in
        // another code page.
        AnsiCodePage::Select(codeset.toStdString());
        Pane().SetText(bytes.toStdString());
        QAccessibleTextInterface* pane = Interface()->textInterface();
        const int count = static_cast<int>(text.size());
        QCOMPARE(pane->characterCount(), count);
        QCOMPARE(pane->text(0, count), text);
        // The end offset is included: it holds no character, but the caret may stand there and the
        // text from there on is empty.
        for (int i = 0; i <= count; ++i) {
            if (i < count && text[i].isLowSurrogate())
                continue;  // not a character's start
            QCOMPARE(pane->text(i, count), text.mid(i));
            pane->setCursorPosition(i);
            QCOMPARE(pane->cursorPosition(), i);
            // Line breaks and the end are left out, as there is no drawn character to point at.
            // For the others the middle of the box must lead back to the same offset, which ties
            // the two geometry calls together.
            if (i < count && text[i] != '\r' && text[i] != '\n') {  // a character drawn
                const QRect box = pane->characterRect(i);
                QVERIFY(box.width() > 0 && box.height() > 0);
                QCOMPARE(pane->offsetAtPoint(box.center()), i);
            }
        }
    }

    // Characters (graphemes) and words as Qt's text boundaries make them, asked before, at and
    // after an offset that counts UTF-16 code units.
    void charactersAndWords_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const int Char = QAccessible::CharBoundary, Word = QAccessible::WordBoundary;
        // The sides are the values Ask() expects. In the rows below, offsets in the mixed text
        // are: a 0, emoji 1 to 3, b 3, space 4, c 5, invalid byte 6, d 7, line break 8 to 10, two
        // invalid bytes 10 and 11, space 12, e 13, end 14.
        const int before = -1, at = 0, after = 1;
        // A pair of surrogates, invalid bytes and a line break; then plain words.
        const QByteArray mixed(
            "a😀b c\xFF"
            "d\r\n\xE2\x82 e");
        const QByteArray words("just one line");
        // The last two columns are start and exclusive end. Empty text with -1 and -1 means that
        // there is nothing on that side, or that the offset lies outside the text.
        QTest::newRow("char at the start") << mixed << Char << at << 0 << QString("a") << 0 << 1;
        QTest::newRow("char before the start")
            << mixed << Char << before << 0 << QString("") << -1 << -1;
        // Offset 2 is inside the emoji, which starts at 1, so the character before is counted from
        // there: "a", and not the first half of the pair.
        QTest::newRow("char before a pair's second half")
            << mixed << Char << before << 2 << QString("a") << 0 << 1;
        QTest::newRow("char at a pair's first half")
            << mixed << Char << at << 1 << QString("😀") << 1 << 3;
        QTest::newRow("char at a pair's second half")
            << mixed << Char << at << 2 << QString("😀") << 1 << 3;
        QTest::newRow("char after a pair's first half")
            << mixed << Char << after << 1 << QString("b") << 3 << 4;
        QTest::newRow("char before a pair's end")
            << mixed << Char << before << 3 << QString("😀") << 1 << 3;
        QTest::newRow("char before, an invalid byte")
            << mixed << Char << before << 7 << QString("\uFFFD") << 6 << 7;
        // CR LF is one character of two units, so the character after offset 8 starts at 10, not
        // at 9.
        QTest::newRow("char at a line break")
            << mixed << Char << at << 8 << QString("\r\n") << 8 << 10;
        QTest::newRow("char after a line break's start")
            << mixed << Char << after << 8 << QString("\uFFFD") << 10 << 11;
        QTest::newRow("char at the last") << mixed << Char << at << 13 << QString("e") << 13 << 14;
        QTest::newRow("char before the end")
            << mixed << Char << before << 14 << QString("e") << 13 << 14;
        QTest::newRow("char at the end") << mixed << Char << at << 14 << QString("") << -1 << -1;
        QTest::newRow("char after the last")
            << mixed << Char << after << 13 << QString("") << -1 << -1;
        QTest::newRow("char past the end")
            << mixed << Char << before << 15 << QString("") << -1 << -1;
        QTest::newRow("char at offset -1") << mixed << Char << at << -1 << QString("") << -1 << -1;
        // What lies between two words is answered as one piece too. Here the emoji alone fills the
        // gap between "a" and "b".
        QTest::newRow("word at the emoji") << mixed << Word << at << 1 << QString("😀") << 1 << 3;
        // The gap runs from the end of "d" at 8 to "e" at 13, across the line break, and is found
        // whole from an offset in its middle.
        QTest::newRow("word gap over a break and invalid bytes")
            << mixed << Word << at << 12 << QString("\r\n\uFFFD\uFFFD ") << 8 << 13;
        QTest::newRow("word before the gap")
            << mixed << Word << before << 12 << QString("d") << 7 << 8;
        QTest::newRow("word after the gap's start")
            << mixed << Word << after << 8 << QString("e") << 13 << 14;
        QTest::newRow("word at a word's middle")
            << words << Word << at << 2 << QString("just") << 0 << 4;
        QTest::newRow("word before the first")
            << words << Word << before << 3 << QString("") << -1 << -1;
        QTest::newRow("word after the first")
            << words << Word << after << 1 << QString(" ") << 4 << 5;
        // Offset 8 is the space after "one" (5 to 8), so the piece before it is the word that ends
        // there.
        QTest::newRow("word before a space")
            << words << Word << before << 8 << QString("one") << 5 << 8;
        QTest::newRow("word at the space after one")
            << words << Word << at << 8 << QString(" ") << 8 << 9;
        QTest::newRow("word after the last's start")
            << words << Word << after << 8 << QString("line") << 9 << 13;
        QTest::newRow("word before the end")
            << words << Word << before << 13 << QString("line") << 9 << 13;
        QTest::newRow("word at the end") << words << Word << at << 13 << QString("") << -1 << -1;
        QTest::newRow("word after the last")
            << words << Word << after << 11 << QString("") << -1 << -1;
        // Without any word the whole text is a single gap, here 0 to 6, and so nothing comes
        // before it, as the next row expects.
        QTest::newRow("word over breaks only")
            << QByteArray("\r\n\r\n\r\n") << Word << at << 3 << QString("\r\n\r\n\r\n") << 0 << 6;
        QTest::newRow("word before breaks only")
            << QByteArray("\r\n\r\n\r\n") << Word << before << 5 << QString("") << -1 << -1;
        QTest::newRow("word punctuation alone")
            << QByteArray("<p class=\"x\">Hello") << Word << at << 0 << QString("<") << 0 << 1;
        QTest::newRow("word between punctuation")
            << QByteArray("<p class=\"x\">Hello") << Word << before << 3 << QString(" ") << 2 << 3;
        // Offset 12 is the ">" in the gap that starts with the quote at 11, so the piece before
        // that gap is "x", 10 to 11.
        QTest::newRow("word the attribute's value") << QByteArray("<p class=\"x\">Hello") << Word
                                                    << before << 12 << QString("x") << 10 << 11;
    }
    void charactersAndWords() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(int, side);
        QFETCH(int, offset);
        Pane().SetText(bytes.toStdString());
        // Neither a valid offset nor the -1 of an empty answer, so a lookup that leaves its
        // outputs unwritten fails the comparison.
        int start = -2, end = -2;
        // QTEST compares with the named column of the current row. This call also fills start and
        // end, so it has to come before the two checks below.
        QTEST(Ask(*Interface()->textInterface(), side, offset,
                  static_cast<QAccessible::TextBoundaryType>(type), &start, &end),
              "text");
        QTEST(start, "start");
        QTEST(end, "end");
    }

    void linesAndWholeTextAreQtsRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("words and punctuation")
            << QByteArray("<p class=\"x\">Hello, world!</p>\r\n<b>Жук</b> and more\r\n");
        QTest::newRow("blank and empty lines between words")
            << QByteArray("first\r\n\r\n   \r\n--\r\n\r\nsecond word\r\nthird");
        QTest::newRow("outside the BMP and invalid bytes") << QByteArray(
            "a😀b c\xFF"
            "d\r\n\xE2\x82 e");
        QTest::newRow("one line") << QByteArray("just one line");
        QTest::newRow("breaks only") << QByteArray("\r\n\r\n\r\n");
    }
    void linesAndWholeTextAreQtsRules() {
        QFETCH(QByteArray, bytes);
        Pane().SetText(bytes.toStdString());
        QAccessibleTextInterface* pane = Interface()->textInterface();
        // The reference is built from the text the pane itself reports, so this test judges only
        // where lines begin and end; decoding is checked in offsetsCountUtf16CodeUnits().
        const QString text = pane->text(0, pane->characterCount());
        const int count = static_cast<int>(text.size());
        const WholeText whole(text);  // Qt's own rules for lines
        for (const auto type :
             {QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
            for (int side = -1; side <= 1; ++side) {
                // Runs one past each end of the text, so out-of-range offsets are tried on every
                // side.
                for (int offset = -1; offset <= count + 1; ++offset) {
                    // The wanted values start as "nothing found" and stay so for offsets that
                    // neither branch below accepts, such as count + 1.
                    int start = -1, end = -1, wantStart = -1, wantEnd = -1;
                    const QString found = Ask(*pane, side, offset, type, &start, &end);
                    QString wanted;
                    if (type == QAccessible::NoBoundary) {
                        // With no boundary the only piece is the whole text, found at an offset
                        // but never before or after one. Offset -1 and the end offset both count
                        // as being in it.
                        const bool all = side == 0 && count > 0 && offset >= -1 && offset <= count;
                        wanted = all ? text : QString();
                        wantStart = all ? 0 : -1;
                        wantEnd = all ? count : -1;
                    } else if ((offset >= 0 || (offset == -1 && side == 0)) && offset <= count) {
                        // Offset -1 is passed on to Qt's lookup only when asking at the offset.
                        // Before and after it, the pane is expected to find nothing.
                        wanted = Ask(whole, side, offset, type, &wantStart, &wantEnd);
                    }
                    // One test function covers hundreds of combinations, so the message has to say
                    // which one failed.
                    const QByteArray where = "boundary " + QByteArray::number(type) + ", side " +
                                             QByteArray::number(side) + ", offset " +
                                             QByteArray::number(offset) + ": " + found.toUtf8() +
                                             " instead of " + wanted.toUtf8();
                    QVERIFY2(found == wanted && start == wantStart && end == wantEnd, where);
                }
            }
        }
    }

    void boundariesFindCharactersWordsAndLines() {
        // Offsets here: "<" 0, "p" 1, ">" 2, "Жук" 3 to 6, space 6, emoji 7 to 9, space 9, "ok"
        // from 10.
        Pane().SetText("<p>Жук 😀 ok</p>\r\nnext");
        QAccessibleTextInterface* pane = Interface()->textInterface();
        int start = 0, end = 0;
        QCOMPARE(pane->textAtOffset(7, QAccessible::CharBoundary, &start, &end), QString("😀"));
        QCOMPARE(start, 7);
        QCOMPARE(end, 9);
        QCOMPARE(pane->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QString("Жук"));
        QCOMPARE(start, 3);
        // The emoji is no word: the gap runs from "Жук" to "ok".
        QCOMPARE(pane->textAfterOffset(4, QAccessible::WordBoundary, &start, &end), QString(" 😀 "));
        QCOMPARE(start, 6);
        QCOMPARE(end, 10);
        // "p" is a word of its own: "<" and ">" lie around it.
        QCOMPARE(pane->textBeforeOffset(3, QAccessible::WordBoundary, &start, &end), QString(">"));
        QCOMPARE(start, 2);
        QCOMPARE(pane->textAtOffset(0, QAccessible::WordBoundary, &start, &end), QString("<"));
        QCOMPARE(pane->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QString("p"));
        // A line includes the break that ends it, so the next line starts right after the CR LF.
        QCOMPARE(pane->textAtOffset(2, QAccessible::LineBoundary, &start, &end),
                 QString("<p>Жук 😀 ok</p>\r\n"));
        QCOMPARE(pane->textAfterOffset(2, QAccessible::LineBoundary, &start, &end),
                 QString("next"));
    }

    void selectionAndEdits() {
        Pane().SetText("Жук жужжит");
        QAccessibleInterface* pane = Interface();
        QAccessibleTextInterface* text = pane->textInterface();
        // Start and end are given in UTF-16 units, the end exclusive: 4 to 10 is the second word.
        text->setSelection(0, 4, 10);
        QCOMPARE(text->selectionCount(), 1);
        int start = 0, end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(start, 4);
        QCOMPARE(end, 10);
        // In the pane's bytes: "Жук " is 7 bytes, "жужжит" 12.
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETSELECTIONSTART), 7L);
        QCOMPARE(Editor().SendScintilla(Sci::SCI_GETSELECTIONEND), 19L);
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);

        QAccessibleEditableTextInterface* edit = pane->editableTextInterface();
        // Each edit's offsets apply to the text left by the one before. Replacing 0 to 3 gives
        // "Муха жужжит"; inserting nine characters at 4 moves the second word to 14; deleting 14
        // to 15 takes its first letter.
        edit->replaceText(0, 3, "Муха");
        edit->insertText(4, "-цокотуха");
        edit->deleteText(14, 15);
        QCOMPARE(QString::fromUtf8(Bytes(Pane().Text())), QString("Муха-цокотуха ужжит"));
    }

    void changesAreHeardOnceMade() {
        // The steps of this test build on each other: every expected offset and removed text
        // follows from what the earlier steps left in the pane.
        Pane().SetText("Жук\r\n");
        // Events come only once control is back in the event loop, so each check first waits with
        // QTRY_VERIFY, which keeps the loop running.
        QTRY_VERIFY(Heard(QAccessible::TextUpdated));
        QCOMPARE(First(QAccessible::TextUpdated).position, 0);
        QCOMPARE(First(QAccessible::TextUpdated).removed, QString());
        QCOMPARE(First(QAccessible::TextUpdated).text, QString("Жук\r\n"));

        Editor().setFocus();
        // Ctrl+End puts the caret after the line break, at 3 + 2 = 5, where the emoji is to be
        // inserted.
        QTest::keyClick(&Editor(), Qt::Key_End, Qt::ControlModifier);
        heard_.clear();
        testsupport::Type(&Editor(), "😀");
        QVERIFY(heard_.empty());  // not before the change is made and control is back
        QTRY_VERIFY(Heard(QAccessible::TextInserted));
        QCOMPARE(First(QAccessible::TextInserted).position, 5);
        QCOMPARE(First(QAccessible::TextInserted).text, QString("😀"));
        QTRY_VERIFY(Heard(QAccessible::TextCaretMoved));
        // The emoji takes two units, so the caret ends at 5 + 2 = 7.
        QCOMPARE(Last(QAccessible::TextCaretMoved).position, 7);

        heard_.clear();
        QTest::keyClick(&Editor(), Qt::Key_Backspace);
        QTRY_VERIFY(Heard(QAccessible::TextRemoved));
        QCOMPARE(First(QAccessible::TextRemoved).position, 5);
        // One Backspace removes the whole surrogate pair and is heard as such, not as two halves.
        QCOMPARE(First(QAccessible::TextRemoved).removed, QString("😀"));

        heard_.clear();
        // Add() puts the text at the end as a line of its own, so the event carries the added CR
        // LF too. The position is 5 again because the emoji is gone.
        Pane().Add("<b></b>");
        QTRY_VERIFY(Heard(QAccessible::TextInserted));
        QCOMPARE(First(QAccessible::TextInserted).position, 5);
        QCOMPARE(First(QAccessible::TextInserted).text, QString("<b></b>\r\n"));

        heard_.clear();
        Pane().SetText("new");
        QTRY_VERIFY(Heard(QAccessible::TextUpdated));
        // Replacing everything is heard as an update that carries both the full old text and the
        // new one.
        QCOMPARE(First(QAccessible::TextUpdated).removed, QString("Жук\r\n<b></b>\r\n"));
        QCOMPARE(First(QAccessible::TextUpdated).text, QString("new"));
    }

private:
    // The text before (side -1), at (0) or after (1) an offset.
    static QString Ask(const QAccessibleTextInterface& text, int side, int offset,
                       QAccessible::TextBoundaryType type, int* start, int* end) {
        // The pane and WholeText are asked through this same function, so a difference in the
        // answers cannot come from the way of asking.
        if (side < 0)
            return text.textBeforeOffset(offset, type, start, end);
        if (side == 0)
            return text.textAtOffset(offset, type, start, end);
        return text.textAfterOffset(offset, type, start, end);
    }

    bool Heard(QAccessible::Event type) const {
        // The method hides the struct of the same name inside the class, hence ::Heard here and
        // below.
        return std::any_of(heard_.begin(), heard_.end(),
                           [type](const ::Heard& h) { return h.type == type; });
    }
    const ::Heard& First(QAccessible::Event type) const {
        // The result of the search is dereferenced unchecked, so an event of this type must be in
        // the list: call it only after a wait on Heard() has succeeded. The reference lasts until
        // the list next changes.
        return *std::find_if(heard_.begin(), heard_.end(),
                             [type](const ::Heard& h) { return h.type == type; });
    }
    const ::Heard& Last(QAccessible::Event type) const {
        // Searches from the back, for cases where several events of one type may have come and
        // only the final state counts. It needs a recorded event just as First() does.
        return *std::find_if(heard_.rbegin(), heard_.rend(),
                             [type](const ::Heard& h) { return h.type == type; });
    }
    // Qt keeps the interface in its own cache and owns it, so callers must not delete it.
    QAccessibleInterface* Interface() { return QAccessible::queryAccessibleInterface(&Editor()); }
    framework::TPaneText& Pane() { return form_->memo.Lines(); }
    // The cast is unchecked and relies on the memo's widget being a MemoEditor, the same type that
    // Listen() filters by.
    MemoEditor& Editor() { return *static_cast<MemoEditor*>(form_->memo.Widget()); }

    // Rebuilt by init() for every test, so no pointer from Interface() or Editor() may be kept
    // from one test to the next.
    std::unique_ptr<testsupport::PaneForm> form_;
    std::vector<::Heard> heard_;
};

int main(int argc, char** argv) {
    // This must come before QApplication, because Qt's bridge needs the bus to be there when the
    // application starts. That order is why main() is written out here in place of QTEST_MAIN.
    if (!accessibility_test::OnAccessibilityBus(argc, argv))
        return 1;
    QApplication app(argc, argv);
    AccessibilityTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "AccessibilityTest.moc"
