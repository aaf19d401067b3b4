// The main window as built from its design, starting on a tag library (or without one), and
// every command through its real buttons, lists and dialogs.
#include <Qsci/qsciscintillabase.h>

#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QWindow>
#include <map>
#include <memory>

#include "AnsiQt.h"
#include "CodePage.h"
#include "Document.h"
#include "Files.h"
#include "TagLibrary.h"
#include "TagLibraryFiles.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit1Design.h"

using namespace testsupport;

namespace {

// Chooses which files of the test library a start finds. The default is the whole library; the
// flags don't touch the description files, which FourTags fills in either way.
struct Library {
    bool names = true;
    bool templates = true;
};

// A library of four tags, one of them without a description file, and three templates.
TagLibraryFiles FourTags(Library parts) {
    // Tag names paired with their description bytes; "missing" has no entry here. The third text
    // is built with an explicit length because it holds a NUL: 14 characters, the NUL and 9 more
    // make 24, where a plain literal would end at 14.
    TagLibraryFiles library{.descriptions = {{
                                {"a", "Anchor\nwith LF line ends\n"},
                                {" b ", framework::Ansi("Жирный\r\n")},
                                {"", std::string("the empty name\0after NUL", 24)},
                            }}};
    // Four lines, so four tags: "a", " b " with its spaces, the empty name and "missing". The
    // empty line counts as a tag. Without this assignment startUp expects the names file not to be
    // there at all.
    if (parts.names)
        library.names = "a\r\n b \r\n\r\nmissing\r\n";
    // One template fewer than there are tags, so row 3 has none, and no line break after the last
    // one. The insert rows depend on both.
    if (parts.templates)
        library.templates = "<a href=\"\"></a>\r\n<b></b>\r\n<!-- -->";
    return library;
}

}  // namespace

// Drives one TForm1 per test function or data row. A test calls Start or StartWithLibrary first,
// since the helpers below reach through form_, which is null until then.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    // QtTest runs this after each test function and each data row, failed ones too, so a form is
    // gone before the next Start builds another.
    void cleanup() { form_.reset(); }

    // A slot named like a test with _data added supplies its rows: QtTest calls it first, then
    // runs the test once per row, and QFETCH reads the columns by name.
    void design_data();
    void design();
    void stackingAndTabOrder();
    void window();
    void keepsLayout_data();
    void keepsLayout();
    void startUp_data();
    void startUp();
    void selectionShowsDescription();
    void doubleClickReloadsOnlyEdited_data();
    void doubleClickReloadsOnlyEdited();
    void insert_data();
    void insert();
    void fileCommands();

private:
    // Builds the window in a fresh folder holding `library`, answering the start-up's boxes.
    void Start(Library library, bool withLibrary = true) {
        // A numbered folder per start (start1, start2 and so on) keeps one test's library and
        // saved files out of the next one's sight.
        folder_ = dir_.path().toStdString() + "/start" + std::to_string(++starts_);
        QVERIFY(QDir().mkpath(framework::ToQString(folder_)));
        if (withLibrary)
            QVERIFY(WriteTagLibrary(folder_, FourTags(library)));
        // Has to exist before the form does: the error boxes come up inside the constructor, and a
        // modal box would hold the test there until something answered it.
        ModalAnswerer answerer;
        {
            // The library's folder is the current directory just while the form is constructed.
            // The tests later expect full paths under folder_, so the form has to take its data
            // directory during construction.
            CurrentDirectoryScope scope(folder_);
            QVERIFY(scope.ok());
            form_ = std::make_unique<TForm1>();
        }
        // Copied out because the answerer ends with this function, while startUp checks the boxes
        // afterwards.
        startBoxes_ = answerer.boxes;
        QVERIFY(ShowActive(*form_));
    }
    void StartWithLibrary() { Start(Library{}); }

    // The design's controls that have a window on the form, by name.
    std::map<std::string, framework::TControl*> Controls() const {
        // Sorted by name, not in design order, so the tests of stacking and tab order carry lists
        // of their own. The pointers belong to form_ and are void once cleanup() has reset it.
        std::map<std::string, framework::TControl*> controls;
        for (const framework::TControlDesign& design : form1::kControls)
            if (framework::IsOnForm(design.kind))
                controls[std::string(design.name)] = form_->FindControl(design.name);
        return controls;
    }
    QListView* TagList() const { return qobject_cast<QListView*>(form_->ListBox1->Widget()); }
    // The centre of a row in the viewport's coordinates, which is why the clicks go to the
    // viewport and not to the list itself. The row has to exist in the model.
    QPoint TagRow(int row) const {
        return TagList()->visualRect(TagList()->model()->index(row, 0)).center();
    }
    void ClickTag(int row) {
        QTest::mouseClick(TagList()->viewport(), Qt::LeftButton, {}, TagRow(row));
    }
    // With no position given, QTest clicks the middle of the button, so the press takes the same
    // path through Qt's event handling as a user's.
    void Press(framework::TButton& button) { QTest::mouseClick(button.Widget(), Qt::LeftButton); }
    std::string Memo1() const { return form_->Memo1->Lines().Text(); }
    std::string Memo2() const { return form_->Memo2->Lines().Text(); }
    std::string FileOpenError(const std::string& path) const {
        return "Cannot open file \"" + path + "\". No such file or directory.";
    }
    // Turns the box's text back into the program's ANSI bytes, so that it compares with strings
    // the program holds in that form.
    QByteArray BoxText(const SeenBox& box) const { return Bytes(framework::FromQString(box.text)); }

    testsupport::TemporaryFolder dir_;
    int starts_ = 0;
    // Holds no trailing slash; the tests add "/" where they build a path or expect the label's
    // text.
    std::string folder_;
    std::unique_ptr<TForm1> form_;
    std::vector<SeenBox> startBoxes_;
};

// Every control where the window's design puts it, with its design text and the name a screen
// reader gives it; width -1: the label sizes itself to its text. Written out here rather than
// read from the design table, so that a wrong value in the table shows.
void MainWindowTest::design_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("accessibleName");
    // The literals are converted to ANSI bytes here because the controls return their texts in
    // that form; the Cyrillic ones would not match otherwise.
    const auto row = [](const char* name, QRect bounds, const char* text,
                        const char* accessibleName) {
        QTest::newRow(name) << name << bounds << Bytes(framework::Ansi(text))
                            << Bytes(framework::Ansi(accessibleName));
    };
    row("Label1", QRect(280, 640, -1, -1), "Label1", "");
    row("Button1", QRect(280, 512, 193, 25), "Сохранить", "");
    row("Button2", QRect(280, 560, 193, 25), "Загрузить", "");
    // The memo's text is read through its lines, which end in a break, hence "Memo1\r\n" where the
    // label and the edit field have none.
    row("Memo1", QRect(0, 24, 889, 433), "Memo1\r\n", "Документ");
    row("Memo2", QRect(488, 464, 401, 193), "Memo2\r\n", "Описание тега");
    row("Button3", QRect(280, 464, 193, 25), "Вставить тег со всеми параметрами", "");
    row("Button4", QRect(280, 608, 193, 25), "Просмотр результата", "");
    row("Edit1", QRect(0, 0, 881, 21), "Edit1", "Адрес просмотра");
    // Spans 80 to 225 across and 496 to 593 down, wholly inside ListBox1's 0 to 273 and 464 to
    // 665. stackingAndTabOrder relies on this when it looks for what lies on top.
    row("DirectoryListBox1", QRect(80, 496, 145, 97), "", "Папка");
    row("ListBox1", QRect(0, 464, 273, 201), "", "Теги");
    // No width at all, so nothing of it is seen: it starts at 273, just where ListBox1 ends. It
    // still holds the templates and still takes part in the tab order.
    row("ListBox2", QRect(273, 464, 0, 1), "", "Шаблоны тегов");
}

void MainWindowTest::design() {
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, accessibleName);
    Start({}, false);  // without a library: the design texts stay as they are
    // at() throws for a name that Controls() lacks, so a control dropped from the design can't
    // pass unnoticed as a null pointer.
    framework::TControl* control = Controls().at(name.toStdString());
    QCOMPARE(control->Name(), name.toStdString());
    QCOMPARE(control->Left(), bounds.left());
    QCOMPARE(control->Top(), bounds.top());
    if (bounds.width() >= 0) {
        QCOMPARE(control->Width(), bounds.width());
        QCOMPARE(control->Height(), bounds.height());
    } else {
        QCOMPARE(QSize(control->Width(), control->Height()), control->Widget()->sizeHint());
    }
    // Stays empty for the list boxes, which match none of the casts below; their rows expect an
    // empty text.
    std::string shown;
    if (auto* label = dynamic_cast<framework::TLabel*>(control))
        shown = label->Caption();
    else if (auto* button = dynamic_cast<framework::TButton*>(control))
        shown = button->Caption();
    else if (auto* memo = dynamic_cast<framework::TMemo*>(control))
        shown = memo->Lines().Text();
    else if (auto* edit = dynamic_cast<framework::TEdit*>(control))
        shown = edit->Text();
    QCOMPARE(Bytes(shown), text);
    QCOMPARE(Bytes(control->AccessibleName()), accessibleName);
}

void MainWindowTest::stackingAndTabOrder() {
    StartWithLibrary();
    // Written out, as in design_data, so that a wrong order in the design table shows.
    const QStringList created{
        "Label1",  "Button1", "Button2",           "Memo1",    "Memo2",   "Button3",
        "Button4", "Edit1",   "DirectoryListBox1", "ListBox1", "ListBox2"};
    const QStringList tabOrder{"Button1",  "Button2", "Memo1", "Memo2",
                               "Button3",  "Button4", "Edit1", "DirectoryListBox1",
                               "ListBox1", "ListBox2"};

    // Bottom to top; the window's own scroll bars, where its screen is too small for the
    // design, lie above them all.
    QStringList stacked;
    int scrollBars = 0;
    // Qt keeps a widget's children in stacking order, the lowest first, so this walk gives the
    // order from bottom to top. Children that aren't widgets are passed over.
    for (QObject* child : form_->Widget()->children()) {
        if (qobject_cast<QScrollBar*>(child)) {
            ++scrollBars;
        } else if (child->isWidgetType()) {
            // Fails as soon as a control follows a scroll bar in the list, which would mean the
            // control lies above it.
            QCOMPARE(scrollBars, 0);
            stacked << child->objectName();
        }
    }
    QCOMPARE(stacked, created);
    // The directory list lies wholly under the tag list.
    QWidget* atDirectoryList = form_->Widget()->childAt(150, 540);
    // The point (150, 540) lies inside both lists. childAt returns the innermost widget there, a
    // part of the list such as its viewport, so the test asks for an ancestor and not for the list
    // itself.
    QVERIFY(form_->ListBox1->Widget()->isAncestorOf(atDirectoryList));

    // Tab goes round every control but the label, the hidden ones included, back to the first.
    form_->FindControl(tabOrder.front().toStdString())->Widget()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Runs one step more than there are controls: ten stops and an eleventh that has to be the
    // first again. Each focus is noted before its Tab is sent.
    for (qsizetype i = 0; i <= tabOrder.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QString owner;
        // The focus may sit on a widget inside a control, so the owner is looked up by ancestry.
        // Where no control owns it the name stays empty and the comparison below fails.
        for (const auto& [name, control] : Controls())
            if (control->Widget() == focus || control->Widget()->isAncestorOf(focus))
                owner = QString::fromStdString(name);
        visited << owner;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, tabOrder + QStringList{tabOrder.front()});
    QCOMPARE(Memo1(), "Memo1\r\n");  // Tab moved on and typed nothing
}

void MainWindowTest::window() {
    StartWithLibrary();
    QWidget* window = form_->Widget();
    QCOMPARE(window->windowTitle(), QString("Приложение к программе Ворсетка"));
    // The design's size, within the work area where that is smaller (the client area then
    // scrolls: SmallScreenTest).
    QCOMPARE(window->frameGeometry().size(),
             QSize(902, 693).boundedTo(window->screen()->availableGeometry().size()));
    QVERIFY(!window->testAttribute(Qt::WA_Moved));  // placed by the system
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(window->minimumSize().isNull() || window->minimumSize() == QSize(0, 0));
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(window->autoFillBackground());
    QCOMPARE(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
    const QFontInfo font(form_->Button1->Widget()->font());
    QCOMPARE(font.pixelSize(), 11);
    // Where Tahoma isn't installed another sans-serif font will do. compare() gives 0 for equal
    // names, so the negated last term means "the same family as the system's sans-serif".
    QVERIFY2(font.family() == "Tahoma" || font.styleHint() == QFont::SansSerif ||
                 !QFontInfo(QFont("sans-serif")).family().compare(font.family()),
             qPrintable(font.family()));
    QVERIFY(window->findChildren<QMenuBar*>().isEmpty());
    QVERIFY(window->findChildren<QStatusBar*>().isEmpty());

    // Closing asks nothing.
    ModalAnswerer answerer;
    // The answerer is in place first, so a question on closing would be answered and counted
    // instead of holding the test.
    QVERIFY(window->close());
    QVERIFY(answerer.LookedAgain());
    QCOMPARE(answerer.modalsAnswered, 0);
    QVERIFY(!form_->Visible());
}

// One size on either side of the design's 902 by 693. The maximised row leaves its size empty
// because the test doesn't read it there.
void MainWindowTest::keepsLayout_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("smaller") << QSize(500, 400) << false;
    QTest::newRow("larger") << QSize(1200, 900) << false;
    QTest::newRow("maximised") << QSize() << true;
}

void MainWindowTest::keepsLayout() {
    QFETCH(QSize, size);
    QFETCH(bool, maximised);
    StartWithLibrary();
    // Positions relative to the form, taken before the change; a control that moved or stretched
    // with the window would differ from them.
    std::map<std::string, QRect> before;
    for (const auto& [name, control] : Controls())
        before[name] = control->Widget()->geometry();
    const QSize oldSize = form_->Widget()->size();
    if (maximised)
        form_->SetWindowState(framework::TWindowState::wsMaximized);
    else
        form_->Widget()->resize(size);
    // The window system may apply the new size later, so the test waits for it; checking at once
    // could compare the old layout with itself and pass.
    QTRY_VERIFY(form_->Widget()->size() != oldSize);
    QCOMPARE(form_->WindowState() == framework::TWindowState::wsMaximized, maximised);
    QVERIFY(HandlePendingEvents());  // the layout's own answer, had it one, is in
    for (const auto& [name, control] : Controls())
        QCOMPARE(control->Widget()->geometry(), before[name]);
}

// No row has templates without names: the first expects one box although both files are missing,
// because start-up gets no further than the names file.
void MainWindowTest::startUp_data() {
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("templates");
    QTest::newRow("no library") << false << false;
    QTest::newRow("names without templates") << true << false;
    QTest::newRow("whole library") << true << true;
}

void MainWindowTest::startUp() {
    QFETCH(bool, names);
    QFETCH(bool, templates);
    Start(Library{names, templates});
    std::vector<std::string> expectedBoxes;
    if (!names)
        expectedBoxes.push_back(FileOpenError(folder_ + "/" + taglib::TagNamesFileName()));
    else if (!templates)
        expectedBoxes.push_back(FileOpenError(folder_ + "/" + taglib::TemplatesFileName()));
    QCOMPARE(startBoxes_.size(), expectedBoxes.size());
    for (size_t i = 0; i < expectedBoxes.size(); ++i)
        QCOMPARE(BoxText(startBoxes_[i]), Bytes(expectedBoxes[i]));

    QCOMPARE(form_->ListBox1->Items().Count(), names ? 4 : 0);
    // Counted in the Qt model as well as in the form's own items, so that a view out of step with
    // its list shows.
    QCOMPARE(TagList()->model()->rowCount(), names ? 4 : 0);
    if (names)
        QCOMPARE(form_->ListBox1->Items().Get(1), " b ");
    // The label keeps its design text until the names have been read, then shows the data
    // directory with a closing slash, whether or not the templates were found.
    QCOMPARE(form_->Label1->Caption(), names ? folder_ + "/" : "Label1");
    QCOMPARE(form_->ListBox2->Items().Count(), templates ? 3 : 0);
    if (templates)
        QCOMPARE(form_->ListBox2->Items().Get(2), "<!-- -->");
    QCOMPARE(form_->ListBox1->ItemIndex(), -1);
    QCOMPARE(Memo1(), "Memo1\r\n");
    QCOMPARE(Memo2(), "Memo2\r\n");
    // The label shows the whole data directory on one line.
    const QLabel* label = qobject_cast<QLabel*>(form_->Label1->Widget());
    QVERIFY(form_->Label1->Width() >=
            label->fontMetrics().horizontalAdvance(framework::ToQString(form_->Label1->Caption())));
}

void MainWindowTest::selectionShowsDescription() {
    StartWithLibrary();
    ModalAnswerer answerer;
    ClickTag(0);
    // The file's bare LF breaks arrive as CRLF: "Anchor\nwith LF line ends\n" becomes two CRLF
    // lines.
    QCOMPARE(Memo2(), "Anchor\r\nwith LF line ends\r\n");
    TagList()->setFocus();
    QTest::keyClick(TagList(), Qt::Key_Down);  // " b ": the spaces are part of the file's name
    QCOMPARE(form_->ListBox1->ItemIndex(), 1);
    QCOMPARE(Memo2(), framework::Ansi("Жирный\r\n"));
    QTest::keyClick(TagList(), Qt::Key_Down);  // the empty name: "Data/.txt"
    // The text goes on past the NUL to its full 24 bytes, and no line break is added at its end.
    QCOMPARE(Memo2(), std::string("the empty name\0after NUL", 24));
    QVERIFY(answerer.boxes.empty());

    QTest::keyClick(TagList(), Qt::Key_Down);  // no description file: the pane keeps its text
    QTRY_COMPARE(answerer.boxes.size(), size_t(1));
    QCOMPARE(BoxText(answerer.boxes[0]), Bytes(FileOpenError(folder_ + "/Data/missing.txt")));
    QCOMPARE(answerer.boxes[0].owner, form_->Widget());
    // The selection moves on although the description could not be read, so for a tag like this
    // the list and the pane no longer belong together.
    QCOMPARE(form_->ListBox1->ItemIndex(), 3);
    QCOMPARE(Memo2(), std::string("the empty name\0after NUL", 24));
}

void MainWindowTest::doubleClickReloadsOnlyEdited_data() {
    QTest::addColumn<bool>("edited");
    QTest::newRow("edited: the file's text comes back") << true;
    QTest::newRow("untouched: the pane is left alone") << false;
}

void MainWindowTest::doubleClickReloadsOnlyEdited() {
    QFETCH(bool, edited);
    StartWithLibrary();
    ClickTag(0);
    const std::string description = Memo2();
    auto* pane = qobject_cast<QsciScintillaBase*>(form_->Memo2->Widget());
    QVERIFY(pane);
    pane->setFocus();
    // Takes the caret away from the start. A reload puts it back there, so its position later
    // tells a reloaded pane from one left alone, even where the text is the same.
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    if (edited)
        QTest::keyClicks(pane, "typed");
    QCOMPARE(Memo2() != description, edited);
    const long caret = pane->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // With the caret at 0 the last check could not tell a reload from no reload.
    QVERIFY(caret > 0);

    QTest::mouseDClick(TagList()->viewport(), Qt::LeftButton, {}, TagRow(0));
    QCOMPARE(Memo2(), description);
    // A new text puts the caret at the start; an untouched pane keeps it where it was.
    QCOMPARE(pane->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) == caret, !edited);
}

// A selection of -1 stands for pressing the button with no tag clicked; an empty error means no
// box is expected. A tag's template is the one with the same index, so row 1 inserts "<b></b>".
void MainWindowTest::insert_data() {
    QTest::addColumn<QList<int>>("selections");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("before any selection")
        << QList<int>{-1} << QByteArray("List index out of bounds (-1)") << QByteArray("Memo1\r\n");
    QTest::newRow("first tag") << QList<int>{0} << QByteArray()
                               << QByteArray("Memo1\r\n<a href=\"\"></a>\r\n");
    QTest::newRow("same tag twice")
        << QList<int>{1, 1} << QByteArray() << QByteArray("Memo1\r\n<b></b>\r\n<b></b>\r\n");
    QTest::newRow("last template, no break after it in its file")
        << QList<int>{2} << QByteArray() << QByteArray("Memo1\r\n<!-- -->\r\n");
    // Index 3 is valid among four tags but not among three templates (0 to 2), so the insert
    // reports it and the document stays as it was.
    QTest::newRow("a tag past the templates")
        << QList<int>{3} << QByteArray("List index out of bounds (3)") << QByteArray("Memo1\r\n");
}

void MainWindowTest::insert() {
    QFETCH(QList<int>, selections);
    QFETCH(QByteArray, error);
    QFETCH(QByteArray, document);
    StartWithLibrary();
    ModalAnswerer answerer;
    for (int row : selections) {
        if (row >= 0)
            ClickTag(row);
        // Row 3 has no description file, so clicking it brings up a box of its own; without this
        // it would be counted with the insert's.
        answerer.boxes.clear();
        Press(*form_->Button3);
    }
    // The one box left is the insert's; the description boxes of the clicks came before.
    QCOMPARE(answerer.boxes.empty(), error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(BoxText(answerer.boxes.back()), error);
    QCOMPARE(Bytes(Memo1()), document);
}

// Save and open through the real buttons and dialogs, one step after the other.
void MainWindowTest::fileCommands() {
    StartWithLibrary();
    // Expected to stay exactly as typed: the file is read back under this name, and the preview
    // names it without an extension.
    const std::string saved = folder_ + "/page";  // typed without an extension
    const std::string opened = folder_ + "/lf.html";
    Write(opened, "<p>\nline\n");
    // One press of a button, with the state expected after it. The steps share one form and build
    // on each other, so moving or removing one changes what the later ones should expect.
    struct Step {
        const char* what;
        framework::TButton* button;
        std::string answer;   // empty: cancel
        std::string offered;  // the dialog's last confirmed name
        std::string boxText;
        std::string memo1;
        bool lastActionWasSave;
        std::string preview;
    };
    // A cancelled dialog still counts as the last action: the cancelled open turns the preview to
    // the opened file, the cancelled save turns it back. An open that fails on a missing file
    // changes neither that nor the document, so the last row keeps the values of the row before.
    const Step steps[] = {
        {"save right after start-up", form_->Button1, saved, "", "", "Memo1\r\n", true, saved},
        {"open a file with LF breaks", form_->Button2, opened, "", "", "<p>\r\nline\r\n", false,
         opened},
        {"save again: the dialog remembers its own name", form_->Button1, saved, saved, "",
         "<p>\r\nline\r\n", true, saved},
        {"cancelled open", form_->Button2, "", opened, "", "<p>\r\nline\r\n", false, opened},
        {"cancelled save", form_->Button1, "", saved, "", "<p>\r\nline\r\n", true, saved},
        {"open a file that isn't there", form_->Button2, folder_ + "/gone.html", opened,
         FileOpenError(folder_ + "/gone.html"), "<p>\r\nline\r\n", true, saved},
    };
    // What the saved file should hold. It changes on a confirmed save alone, and the first step is
    // one, so the file exists at every comparison.
    std::string savedFile;
    for (const Step& step : steps) {
        ModalAnswerer answerer;
        DialogSeen offered;
        // Queued before the press, because the press doesn't return until the modal dialog is
        // closed.
        answerer.Then(AnswerFileDialog(framework::ToQString(step.answer), &offered));
        Press(*step.button);
        // At least one, not exactly one: opening the missing file brings up an error box after the
        // dialog. The file dialog itself is not among the boxes counted below.
        QVERIFY2(answerer.modalsAnswered >= 1, step.what);
        QCOMPARE(Bytes(framework::FromQString(offered.Offered())), Bytes(step.offered));
        QCOMPARE(answerer.boxes.size(), step.boxText.empty() ? size_t(0) : size_t(1));
        if (!step.boxText.empty())
            QCOMPARE(BoxText(answerer.boxes[0]), Bytes(step.boxText));
        QCOMPARE(Bytes(Memo1()), Bytes(step.memo1));
        QCOMPARE(document::LastActionWasSave, step.lastActionWasSave);
        QCOMPARE(document::PreviewFileName(*form_->SaveDialog1, *form_->OpenDialog1), step.preview);
        if (step.button == form_->Button1 && !step.answer.empty())
            savedFile = Memo1();
        // Compared after the opens and cancelled steps too, which shows that they leave the saved
        // file alone.
        QCOMPARE(Bytes(ReadBytes(saved)), Bytes(savedFile));
    }
}

TAGPAD_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
