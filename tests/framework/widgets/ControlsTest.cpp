// The standard controls on a real window: the list's selection and its events, the label's
// size, the button, the text field, the directory list, and what screen readers get of each.
#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <memory>

#include "AnsiQt.h"
#include "CodePage.h"
#include "DirectoryListBox.h"
#include "Errors.h"
#include "FileBytes.h"
#include "Files.h"
#include "ListBox.h"
#include "StdCtrls.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using namespace testsupport;
using framework::TListBox;

// Drives the framework's list, label, button, text field and directory list as real widgets on a
// shown window, and checks what the user, the program and a screen reader each get. Before each
// data row init builds a fresh form and a five-entry list, and cleanup takes them down again, so
// no selection or count carries over. The list tests send mouse and key events to the underlying
// Qt view, then compare the list's own index with two counters that its handlers raise. The other
// controls are built inside their tests on the same form. Texts pass through the current code page
// as bytes, so many checks compare bytes rather than characters.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, as they write their files into this
    // folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init();
    void cleanup();

    void mouseSelection_data();
    void mouseSelection();
    void keyboardSelection_data();
    void keyboardSelection();
    void doubleClick_data();
    void doubleClick();
    void loadingClearsSelectionSilently();
    void addingInsertsOneRowAndClearsSelectionSilently();
    void failingHandlerKeepsSelection();
    void millionEntriesInUniformRows();

    void labelSizesToCaption_data();
    void labelSizesToCaption();
    void buttonClicks();
    void buttonCaptionShowsWhole_data();
    void buttonCaptionShowsWhole();
    void editKeepsBytes_data();
    void editKeepsBytes();
    void directoryList_data();
    void directoryList();
    void screenReadersGetRoleAndText();
    void longRowsHaveBoundedNames_data();
    void longRowsHaveBoundedNames();

private:
    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }
    // The cast gives null if the list's widget is not a QListView, and the callers use the result
    // unchecked.
    QListView* View() const { return qobject_cast<QListView*>(list_->Widget()); }
    // The point is in viewport coordinates and is taken at the moment of the call, so a row must
    // be scrolled into view before it can be clicked.
    QPoint RowCentre(int row) const {
        return View()->visualRect(View()->model()->index(row, 0)).center();
    }
    // A negative row stands for the empty part of the list below the entries.
    void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
        // Three pixels above the bottom edge. Five rows of 13 pixels end at 65 in a list 201 high,
        // so the point lies below the last entry; a list filled to its bottom would have an entry
        // there.
        const QPoint below(10, View()->viewport()->height() - 3);
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers,
                          row < 0 ? below : RowCentre(row));
    }

    testsupport::TemporaryFolder dir_;
    // Declared before the list, so that the list, which is built on this form, is destroyed first.
    std::unique_ptr<TestForm> form_;
    std::unique_ptr<TListBox> list_;
    // Counts OnClick, which the tests expect once for each change of selection and not for each
    // press of the mouse.
    int clicks_ = 0;
    int doubleClicks_ = 0;
};

// A shown window with a list of five entries, nothing selected.
void ControlsTest::init() {
    form_ = std::make_unique<TestForm>();
    form_->SetOuterSize(400, 300);
    list_ = std::make_unique<TListBox>(*form_);
    list_->SetBounds(0, 0, 273, 201);
    // The doubled line end makes entry 2 empty, and the last line end adds no entry: the rows are
    // alpha, beta, an empty one, gamma and delta, numbered 0 to 4.
    Write(Path("five.txt"), "alpha\r\nbeta\r\n\r\ngamma\r\ndelta\r\n");
    list_->Items().LoadFromFile(Path("five.txt"));
    clicks_ = doubleClicks_ = 0;
    list_->OnClick = [this] { ++clicks_; };
    list_->OnDblClick = [this] { ++doubleClicks_; };
    // Comes last, so the window appears with its list filled and its handlers set; the keyboard
    // test needs the view to be able to take the focus.
    QVERIFY(ShowActive(*form_));
}

// Frees the list before its form, then puts back the locale's code page, which
// longRowsHaveBoundedNames replaces. Qt Test runs this after a failed row too, so the next row
// starts with the usual code page.
void ControlsTest::cleanup() {
    list_.reset();
    form_.reset();
    framework::AnsiCodePage::SelectLocale();
}

// Clicks, left to right: an entry's number, "c" before it for a Ctrl+click, "e" for the empty
// part of the list below the entries.
void ControlsTest::mouseSelection_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("clicks");
    QTest::newRow("a click selects") << "1" << 1 << 1;
    QTest::newRow("the same entry again") << "1 1" << 1 << 1;
    // Two changes of selection, to 1 and then to 3, make two clicks; in the row above, the second
    // press on entry 1 changes nothing and is not counted.
    QTest::newRow("another entry") << "1 3" << 3 << 2;
    QTest::newRow("the empty entry") << "2" << 2 << 1;
    // In a view that toggles, Ctrl+click on the selected entry would clear it; here index 4 and
    // the single click from the first press must both stand.
    QTest::newRow("ctrl+click keeps the selection") << "4 c4" << 4 << 1;
    QTest::newRow("empty part keeps the selection") << "0 e" << 0 << 1;
    QTest::newRow("empty part selects nothing") << "e" << -1 << 0;
}

void ControlsTest::mouseSelection() {
    QFETCH(QString, script);
    for (const QString& step : script.split(' ')) {
        if (step == "e")
            Click(-1);
        else if (step.startsWith('c'))
            Click(step.mid(1).toInt(), Qt::ControlModifier);
        else
            Click(step.toInt());
    }
    // QTEST compares with the column of that name in the current data row, so the expected values
    // need no fetching.
    QTEST(list_->ItemIndex(), "index");
    QTEST(clicks_, "clicks");
}

void ControlsTest::keyboardSelection_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("clicks");
    // With nothing selected, the first Down lands on entry 0 rather than passing over it to entry
    // 1.
    QTest::newRow("down selects the first") << QList<int>{Qt::Key_Down} << 0 << 1;
    QTest::newRow("down twice") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1 << 2;
    QTest::newRow("up at the top stays") << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0 << 1;
    // End selects entry 4 and counts once; Down has nowhere to go, so the count stays at 1.
    QTest::newRow("down at the bottom stays") << QList<int>{Qt::Key_End, Qt::Key_Down} << 4 << 1;
    QTest::newRow("end then home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 2;
}

void ControlsTest::keyboardSelection() {
    QFETCH(QList<int>, keys);
    // Taking the focus must not select anything by itself, or the rows that begin with Down would
    // end one entry further on or count one click more.
    View()->setFocus(Qt::TabFocusReason);
    QVERIFY(View()->hasFocus());
    for (int key : keys)
        QTest::keyClick(View(), static_cast<Qt::Key>(key));
    QTEST(list_->ItemIndex(), "index");
    QTEST(clicks_, "clicks");
}

void ControlsTest::doubleClick_data() {
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("clicks");
    // The double click has to select entry 3 itself, which gives the one click.
    QTest::newRow("an entry: selected, then reported") << -1 << 3 << 3 << 1;
    // The one click comes from the single click made beforehand; the double click finds entry 3
    // already selected and adds none.
    QTest::newRow("the selected entry: only reported") << 3 << 3 << 3 << 1;
    // The double click is still reported here, though it selects nothing and counts no click.
    QTest::newRow("the empty part") << -1 << -1 << -1 << 0;
}

void ControlsTest::doubleClick() {
    QFETCH(int, selectedBefore);
    QFETCH(int, row);
    // The value -1 means that nothing is selected beforehand.
    if (selectedBefore >= 0)
        Click(selectedBefore);
    const QPoint below(10, View()->viewport()->height() - 3);
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, row < 0 ? below : RowCentre(row));
    // Exactly one report in each data row, the empty part included.
    QCOMPARE(doubleClicks_, 1);
    QTEST(list_->ItemIndex(), "index");
    QTEST(clicks_, "clicks");
}

void ControlsTest::loadingClearsSelectionSilently() {
    // Raises the count to 1, so a count still at 1 after the load shows that clearing the
    // selection called no handler.
    Click(3);
    QCOMPARE(list_->ItemIndex(), 3);
    // Three entries: a Cyrillic word in the current code page, one starting with the bytes FF FE,
    // and an empty one.
    const std::string bytes = framework::Ansi("тег") + "\r\n\xff\xfe odd\r\n\r\n";
    Write(Path("other.txt"), bytes);
    list_->Items().LoadFromFile(Path("other.txt"));

    QCOMPARE(list_->ItemIndex(), -1);
    // Asked of the view as well, since the list's index and the view's highlight could disagree.
    QVERIFY(!View()->selectionModel()->hasSelection());
    QCOMPARE(clicks_, 1);
    QAbstractItemModel* model = View()->model();
    QCOMPARE(model->rowCount(), 3);
    // Turns each displayed text back into bytes and compares it with the entry held, so the odd
    // bytes too must survive the way to the screen text and back.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(framework::FromQString(model->index(row, 0).data().toString()),
                 list_->Items().Get(row));
    // The next click counts again from nothing selected.
    Click(0);
    QCOMPARE(list_->ItemIndex(), 0);
    QCOMPARE(clicks_, 2);
}

// An entry added is one row inserted at the end, the others left as the view has them; the
// selection and the focus frame go as after a load.
void ControlsTest::addingInsertsOneRowAndClearsSelectionSilently() {
    Click(3);
    QCOMPARE(list_->ItemIndex(), 3);
    QAbstractItemModel* model = View()->model();
    // The spies are set up after the click, so they record only what Add does.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    list_->Items().Add("epsilon");

    // A reset would also show the right rows, but it would make the view drop what it knows of the
    // other entries.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 1);
    // The signal carries the parent, the first row and the last row. With rows 0 to 4 present, the
    // new entry is both first and last at 5.
    QCOMPARE(inserted[0][1].toInt(), 5);
    QCOMPARE(inserted[0][2].toInt(), 5);
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(model->index(5, 0).data().toString(), QString("epsilon"));
    QCOMPARE(list_->ItemIndex(), -1);
    QVERIFY(!View()->selectionModel()->hasSelection());
    // No current index means no focus frame, which is separate from having no selection.
    QVERIFY(!View()->currentIndex().isValid());
    QCOMPARE(clicks_, 1);
    Click(5);
    QCOMPARE(list_->ItemIndex(), 5);
    QCOMPARE(clicks_, 2);
}

void ControlsTest::failingHandlerKeepsSelection() {
    // Replaces the counting handler with one that fails, as the path does not exist; clicks_ plays
    // no part in this test.
    list_->OnClick = [] { testsupport::ReadFileBytes("/nonexistent/tag.txt"); };
    // Has to exist before the click, because the error appears in a modal box that needs an
    // answer.
    ModalAnswerer answerer;
    Click(2);
    // Keeps the event loop running until the box has been recorded, or fails after a time limit.
    QTRY_COMPARE(answerer.boxes.size(), size_t(1));
    QCOMPARE(answerer.boxes[0].text,
             "Cannot open file \"/nonexistent/tag.txt\". No such file or directory.");
    // The selection was made before the handler failed, and the failure must not take it back.
    QCOMPARE(list_->ItemIndex(), 2);
}

void ControlsTest::millionEntriesInUniformRows() {
    std::string bytes;
    for (int i = 0; i < 1000000; ++i)
        bytes += "tag" + std::to_string(i) + "\r\n";
    Write(Path("million.txt"), bytes);
    list_->Items().LoadFromFile(Path("million.txt"));
    QCOMPARE(View()->model()->rowCount(), 1000000);

    // Brings the last row into the viewport, without which the click further down could not reach
    // it. Row 0 then lies far above, yet its rectangle can still be asked for.
    View()->scrollToBottom();
    const QRect first = View()->visualRect(View()->model()->index(0, 0));
    const QRect last = View()->visualRect(View()->model()->index(999999, 0));
    QCOMPARE(first.height(), 13);
    QCOMPARE(last.height(), 13);
    QVERIFY(View()->viewport()->rect().contains(last.center()));
    Click(999999);
    QCOMPARE(list_->ItemIndex(), 999999);
    QCOMPARE(list_->Items().Get(list_->ItemIndex()), "tag999999");

    // Changing the height with the entries already loaded must resize the existing rows, also
    // those out of sight such as row 5.
    list_->SetItemHeight(16);
    QCOMPARE(View()->visualRect(View()->model()->index(5, 0)).height(), 16);
}

void ControlsTest::labelSizesToCaption_data() {
    // Captions are held as bytes in the current code page, so the column is a byte array and not a
    // QString.
    QTest::addColumn<QByteArray>("caption");
    QTest::newRow("design text") << QByteArray("Label1");
    QTest::newRow("a directory") << QByteArray("/home/user/pages/");
    QTest::newRow("markup shown as it is") << QByteArray("/tmp/<b>bold</b> & co/");
    QTest::newRow("cyrillic") << QByteArray(
        framework::Ansi("/home/Пользователь/Страницы/").c_str());
    QTest::newRow("long") << QByteArray(300, 'w');
}

void ControlsTest::labelSizesToCaption() {
    QFETCH(QByteArray, caption);
    framework::TLabel label(*form_);
    // Only the position is expected to last: the caption sets the size, while left and top must
    // stay at 280 and 640.
    label.SetBounds(280, 640, 31, 13);
    label.SetCaption(caption.toStdString());
    QCOMPARE(label.Caption(), caption.toStdString());

    const QLabel* widget = qobject_cast<QLabel*>(label.Widget());
    const QFontMetrics metrics(widget->font());
    const int advance = metrics.horizontalAdvance(framework::ToQString(caption.toStdString()));
    QCOMPARE(label.Left(), 280);
    QCOMPARE(label.Top(), 640);
    // The width may exceed the text by 2 pixels at most: for an advance of 40, widths 40 to 42
    // pass and 43 fails.
    QVERIFY2(label.Width() >= advance && label.Width() <= advance + 2,
             qPrintable(QString("%1 for %2").arg(label.Width()).arg(advance)));
    // Less than two line spacings means the caption stays on one line, even the one of 300
    // letters.
    QVERIFY(label.Height() >= metrics.height() && label.Height() < 2 * metrics.lineSpacing());
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
}

void ControlsTest::buttonClicks() {
    framework::TButton button(*form_);
    button.SetBounds(280, 10, 193, 25);
    button.SetCaption(framework::Ansi("Сохранить"));
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    QCOMPARE(clicks, 1);
    button.Widget()->setFocus();
    // The space key must reach the same handler as the mouse, taking the count from 1 to 2.
    QTest::keyClick(button.Widget(), Qt::Key_Space);
    QCOMPARE(clicks, 2);
    QCOMPARE(button.Caption(), framework::Ansi("Сохранить"));
}

void ControlsTest::buttonCaptionShowsWhole_data() {
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("width");
    // Whether the font is expected to be squeezed horizontally so that the caption fits.
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("short") << QByteArray(framework::Ansi("Сохранить").c_str()) << 193 << false;
    QTest::newRow("the insert button's")
        << QByteArray(framework::Ansi("Вставить тег со всеми параметрами").c_str()) << 193 << true;
    // The caption is first set at width 193, where it has to be narrowed, so at 400 the narrowing
    // must be undone.
    QTest::newRow("grown wide enough again")
        << QByteArray(framework::Ansi("Вставить тег со всеми параметрами").c_str()) << 400 << false;
}

void ControlsTest::buttonCaptionShowsWhole() {
    QFETCH(QByteArray, caption);
    QFETCH(int, width);
    QFETCH(bool, narrowed);
    framework::TButton button(*form_);
    button.SetBounds(280, 464, 193, 25);
    button.SetCaption(caption.toStdString());
    // Resizes after the caption is set, so the fit has to be worked out again for the new width
    // and not just when the caption changes.
    button.SetBounds(280, 464, width, 25);
    auto* widget = qobject_cast<QPushButton*>(button.Widget());
    // Describes the button to its style, which then gives the rectangle left for the caption
    // inside the frame.
    QStyleOptionButton option;
    option.initFrom(widget);
    option.text = widget->text();
    const QRect contents =
        widget->style()->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
    QVERIFY(QFontMetrics(widget->font()).horizontalAdvance(widget->text()) <= contents.width());
    // AnyStretch is 0 and so lies below Unstretched, which is 100; without the second condition a
    // font with no stretch set would count as narrowed.
    QCOMPARE(widget->font().stretch() < QFont::Unstretched &&
                 widget->font().stretch() != QFont::AnyStretch,
             narrowed);
    // Narrowed no more than it must: the next wider step would not fit the caption's room
    // (the contents less 2 pixels each side).
    if (narrowed && widget->font().stretch() < 98) {
        // Works on a copy, leaving the button's font alone. A stretch of 90, for example, is right
        // only if 92 would be too wide. From 98 up the next step would reach the normal width, so
        // the condition leaves those out.
        QFont wider = widget->font();
        wider.setStretch(wider.stretch() + 2);
        QVERIFY(QFontMetrics(wider).horizontalAdvance(widget->text()) > contents.width() - 4);
    }
}

void ControlsTest::editKeepsBytes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("design text") << QByteArray("Edit1");
    QTest::newRow("cyrillic path") << QByteArray(framework::Ansi("/tmp/Страница.html").c_str());
    // These bytes need not be characters of the code page, yet must come back unchanged, or a path
    // holding them would name another file.
    QTest::newRow("bytes outside the code page") << QByteArray("/tmp/\xff\xfe\x80.html");
    QTest::newRow("a long path") << QByteArray("/" + QByteArray(4000, 'p'));
    QTest::newRow("empty") << QByteArray();
}

void ControlsTest::editKeepsBytes() {
    QFETCH(QByteArray, text);
    framework::TEdit edit(*form_);
    edit.SetBounds(0, 0, 881, 21);
    // Puts a text in first, so the empty row shows that setting an empty text really clears the
    // field.
    edit.SetText("typed over");
    edit.SetText(text.toStdString());
    QCOMPARE(edit.Text(), text.toStdString());
}

void ControlsTest::directoryList_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("nested, with a space and cyrillic")
        << QString("a b/Папка/c") << QStringList{"a b", "Папка", "c"};
    // An empty relative path stands for the root itself, which has no folders below it to expect.
    QTest::newRow("the root") << QString() << QStringList{};
}

void ControlsTest::directoryList() {
    QFETCH(QString, relative);
    QFETCH(QStringList, tail);
    const std::string start = relative.isEmpty() ? "/" : Path(framework::FromQString(relative));
    QVERIFY(QDir().mkpath(framework::ToQString(start)));
    // Declared outside the block so that the list outlives the change of current directory.
    std::unique_ptr<framework::TDirectoryListBox> list;
    {
        // Makes the start folder current only while the list is built, since the list takes its
        // directory from there.
        CurrentDirectoryScope scope(start);
        QVERIFY(scope.ok());
        list = std::make_unique<framework::TDirectoryListBox>(*form_);
        QCOMPARE(list->Directory(), framework::CurrentDirectory());
    }
    // Confirms that the current directory has changed back, without which the next check would
    // prove nothing. For the root row the test must therefore be started from some other
    // directory.
    QVERIFY(framework::CurrentDirectory() != start);
    QCOMPARE(list->Directory(), start);  // held from when it was built

    list->SetBounds(80, 0, 145, 97);
    const auto* widget = qobject_cast<QListWidget*>(list->Widget());
    QStringList shown;
    for (int row = 0; row < widget->count(); ++row)
        shown << widget->item(row)->text();
    // The root has a row of its own, followed by one row for each folder on the way down, so /x/a
    // b would show as "/", "x" and "a b".
    QCOMPARE(shown.first(), QString("/"));
    // Takes as many rows from the end as the tail has names; for the root that is none, and two
    // empty lists are compared.
    QCOMPARE(shown.mid(shown.size() - tail.size()), tail);
    if (!relative.isEmpty())
        QCOMPARE(shown.mid(1).join('/'), framework::ToQString(start.substr(1)));
    // The deepest folder is the current row, which for the root is its only row.
    QCOMPARE(widget->currentRow(), widget->count() - 1);
    QCOMPARE(widget->visualItemRect(widget->item(0)).height(), 16);
}

void ControlsTest::screenReadersGetRoleAndText() {
    framework::TButton button(*form_);
    button.SetCaption(framework::Ansi("Загрузить"));
    button.SetName("Button2");  // the program's name for it, never heard
    framework::TLabel label(*form_);
    label.SetName("Label1");
    label.SetCaption("/home/user/");
    framework::TEdit edit(*form_);
    edit.SetName("Edit1");
    edit.SetAccessibleName(framework::Ansi("Адрес просмотра"));
    edit.SetText("/tmp/page.html");
    list_->SetName("ListBox1");
    list_->SetAccessibleName(framework::Ansi("Теги"));
    // Gets a program name but no accessible name, so a screen reader must be given an empty name
    // and not "DirectoryListBox1".
    framework::TDirectoryListBox directories(*form_);
    directories.SetName("DirectoryListBox1");
    framework::TListBox unnamed(*form_);
    unnamed.SetName("ListBox2");

    struct Expected {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
        // Left null where the value is not checked; an empty but non-null string would be
        // compared.
        QString value;
    };
    const Expected table[] = {
        {button.Widget(), QAccessible::Button, "Загрузить", {}},
        {label.Widget(), QAccessible::StaticText, "/home/user/", {}},
        {edit.Widget(), QAccessible::EditableText, "Адрес просмотра", "/tmp/page.html"},
        {list_->Widget(), QAccessible::List, "Теги", {}},
        {directories.Widget(), QAccessible::List, "", {}},
        {unnamed.Widget(), QAccessible::List, "", {}},
    };
    for (const Expected& expected : table) {
        // Qt keeps and owns the interface it returns, so it is not deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(expected.widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), expected.role);
        QCOMPARE(accessible->text(QAccessible::Name), expected.name);
        if (!expected.value.isNull())
            QCOMPARE(accessible->text(QAccessible::Value), expected.value);
    }
    // The list's entries are read out one by one, as they are held.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list_->Widget());
    // One child for each entry, the empty one included, which is why "gamma" is child 3.
    QCOMPARE(list->childCount(), 5);
    QCOMPARE(list->child(3)->text(QAccessible::Name), QString("gamma"));
    // A caption that changes is heard as it now is.
    label.SetCaption("/srv/tags/");
    QCOMPARE(QAccessible::queryAccessibleInterface(label.Widget())->text(QAccessible::Name),
             QString("/srv/tags/"));
    QCOMPARE(edit.AccessibleName(), framework::Ansi("Адрес просмотра"));
}

// A row's accessible name is the whole row as far as a row is drawn (16 KB); a longer one keeps
// its first 128 and last 127 characters with "…" between, never a character cut in two; the row
// reads as it is held and shows as far as a list can show it.
void ControlsTest::longRowsHaveBoundedNames_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("name");
    // The two kept parts, 128 and 127 characters, make 256 with the "…" between them.
    const QString a128(128, 'a'), z127(127, 'z');
    // 128 + 16129 + 127 is exactly 16384 bytes, the longest row still named whole; the row "16385
    // bytes" has one more letter in the middle.
    const QString whole16k = a128 + QString(16384 - 255, 'm') + z127;
    QTest::newRow("short") << QByteArray("UTF-8") << "html"
                           << "html";
    // 363 characters, more than the 256 of a shortened name, yet whole: the length of the row
    // decides, not the length of the name.
    QTest::newRow("a long template: whole")
        << QByteArray("UTF-8") << a128 + QString(108, 'm') + z127
        << a128 + QString(108, 'm') + z127;
    QTest::newRow("16384 bytes: whole") << QByteArray("UTF-8") << whole16k << whole16k;
    QTest::newRow("16385 bytes") << QByteArray("UTF-8") << a128 + QString(16384 - 254, 'm') + z127
                                 << a128 + QChar(0x2026) + z127;
    QTest::newRow("a megabyte") << QByteArray("UTF-8") << a128 + QString(1 << 20, 'm') + z127
                                << a128 + QChar(0x2026) + z127;
    const QString cyrillicStart = QString("Ж").repeated(128),
                  cyrillicEnd = QString("я").repeated(127);
    // 5255 letters of two bytes each make 10510 bytes, which is within the limit.
    const QString cyrillic = cyrillicStart + QString("щ").repeated(5000) + cyrillicEnd;
    QTest::newRow("Cyrillic, two bytes each: whole") << QByteArray("UTF-8") << cyrillic << cyrillic;
    // 9255 letters would be within 16384, but they take 18510 bytes: the limit counts bytes, while
    // the kept parts count characters.
    QTest::newRow("Cyrillic, two bytes each, past 16 KB")
        << QByteArray("UTF-8") << cyrillicStart + QString("щ").repeated(9000) + cyrillicEnd
        << cyrillicStart + QChar(0x2026) + cyrillicEnd;
    // One byte for each letter in this code page, so it takes 17255 letters to pass the limit.
    QTest::newRow("Cyrillic in Windows-1251, past 16 KB")
        << QByteArray("CP1251") << cyrillicStart + QString("щ").repeated(17000) + cyrillicEnd
        << cyrillicStart + QChar(0x2026) + cyrillicEnd;
    // 😀 is two UTF-16 units: 64 of them fill the start, and the end can't take half of one.
    const QString smiles = QString("😀").repeated(64);
    QTest::newRow("outside the BMP") << QByteArray("UTF-8") << smiles + QString(17000, '-') + smiles
                                     << smiles + QChar(0x2026) + QString("😀").repeated(63);
    // The "x" and 63 faces fill 127 units, and the 128th would be half of the next face, so the
    // start stops one unit short. The end has room for its full 127: 126 dashes and the "y".
    QTest::newRow("outside the BMP, cut at the start")
        << QByteArray("UTF-8") << "x" + smiles + QString(17000, '-') + "y"
        << "x" + QString("😀").repeated(63) + QChar(0x2026) + QString(126, '-') + "y";
}
void ControlsTest::longRowsHaveBoundedNames() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, row);
    QFETCH(QString, name);
    // Has to come before the row is turned into bytes and before the load, as both depend on the
    // current code page; cleanup puts it back.
    framework::AnsiCodePage::Select(codePage.toStdString());
    const std::string bytes = framework::FromQString(row);
    // A short entry goes before the long one, to show that shortening one name leaves its
    // neighbour's alone.
    Write(Path("long.txt"), "first\r\n" + bytes + "\r\n");
    list_->Items().LoadFromFile(Path("long.txt"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list_->Widget());
    QCOMPARE(list->child(1)->text(QAccessible::Name), name);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QString("first"));
    // The displayed text is cut by bytes and has no "…", unlike the name. In these rows the cut
    // falls between characters: 16384 bytes of two-byte Cyrillic are 8192 whole letters.
    const QModelIndex index = View()->model()->index(1, 0);
    // Drawn as far as any list can show it: a row past 16 KB by its first 16 KB.
    QCOMPARE(index.data(Qt::DisplayRole).toString(),
             bytes.size() <= 16384 ? row : framework::ToQString(bytes.substr(0, 16384)));
    // Only the name and the displayed text are shortened; the entry itself keeps all its bytes,
    // even a megabyte of them.
    QVERIFY(list_->Items().Get(1) == bytes);
}

TAGPAD_UI_TEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
