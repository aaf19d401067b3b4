// The application object: the title, the central error box and its period rule, the whole
// run from building the windows to closing the main one, and the fatal box.
#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <new>

#include "BoxText.h"
#include "CodePage.h"
#include "Errors.h"
#include "Events.h"
#include "StdCtrls.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using namespace testsupport;

namespace {

// Two windows built by the run, as the program's are; the first one's start-up may fail.
bool failAtCreate = false;
// Set right after FirstForm's guarded start-up step, so true means the constructor carried on past
// that step even when the step threw.
bool createWentOn = false;
// Stands for the program's main window, being the first one handed to CreateForm. Its start-up
// error is thrown inside Fire, so it ends in an error box and the window still gets built.
class FirstForm : public TestForm {
public:
    FirstForm() : TestForm("First") {
        framework::Fire([] {
            if (failAtCreate)
                throw framework::EFOpenError("Cannot open file \"/x\". Gone");
        });
        // Reached even when the step above threw, because Fire shows the error and returns instead
        // of passing it on.
        createWentOn = true;
    }
};
class SecondForm : public TestForm {
public:
    SecondForm() : TestForm("Second") {}
};
// A window that can't be built.
int brokenKind = 0;
// Throws straight from its constructor, not through Fire, so the error leaves CreateForm and ends
// the whole run. FirstForm's error, by contrast, costs one box.
class BrokenForm : public TestForm {
public:
    BrokenForm() {
        if (brokenKind == 0)
            throw framework::EOleError("Cannot find the browser engine");
        throw std::bad_alloc();
    }
};
// CreateForm fills these in. They are null again once Run returns, so code that polls them must
// test for null before and after a run.
FirstForm* first = nullptr;
SecondForm* second = nullptr;
BrokenForm* broken = nullptr;

// Runs `step` once the run has shown its main window and no box is open.
void WhenMainWindowShown(std::function<void()> step) {
    // Run doesn't return until the main window closes, so a test's steps have to be queued
    // beforehand and carried out from inside its event loop. The timer has no parent and disposes
    // of itself once its step is due.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The step is copied into the connection because the caller's temporary is gone by the time
    // the timer fires. What the step itself captures by reference must still outlive the run.
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // An error box raised during start-up puts the step off too, so it can't close the main
        // window underneath an open box.
        if (!first || !first->Visible() || QApplication::activeModalWidget())
            return;
        // Stopped before the step runs, so a step that enters an event loop of its own isn't
        // started twice. The deletion is deferred, which keeps the timer and its captured step
        // alive until the step has returned.
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. The tests share one application object and the globals
// above, so a test sets the flags it depends on and puts back process-wide settings it changed.
class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void titleFromExecutable_data();
    void titleFromExecutable();
    void closingPeriod_data();
    void closingPeriod();
    void errorBox_data();
    void errorBox();
    void errorBoxBlocksTheWindows();
    void elidedInTheMiddle_data();
    void elidedInTheMiddle();
    void hugeMessageShowsAScreenful_data();
    void hugeMessageShowsAScreenful();
    void windowIcon_data();
    void windowIcon();
    void mainWindowOnScreenBeforeItsIcon();
    void runEndsWhenMainWindowCloses_data();
    void runEndsWhenMainWindowCloses();
    void errorAtCreateShownBeforeAnyWindow();
    void windowThatCantBeBuilt_data();
    void windowThatCantBeBuilt();
};

// The rows trace the rule: drop the folder, cut at the first dot, then make the first letter upper
// case and the rest lower. "/opt/my.tool.bin" becomes "my.tool.bin", then "my", then "My". With
// ".hidden" the cut leaves nothing, so the title is empty.
void ApplicationTest::titleFromExecutable_data() {
    QTest::addColumn<QByteArray>("startedAs");
    QTest::addColumn<QByteArray>("title");
    QTest::newRow("installed") << QByteArray("/usr/bin/tagpad") << QByteArray("Tagpad");
    QTest::newRow("relative") << QByteArray("./app/tagpad") << QByteArray("Tagpad");
    QTest::newRow("upper case with extension") << QByteArray("EDITOR.EXE") << QByteArray("Editor");
    QTest::newRow("cut at the first dot") << QByteArray("/opt/my.tool.bin") << QByteArray("My");
    QTest::newRow("mixed case") << QByteArray("TagPad") << QByteArray("Tagpad");
    // Here the text is in the single-byte code page, so changing case has to work for its letters
    // above ASCII as well.
    QTest::newRow("cyrillic") << QByteArray(framework::Ansi("/bin/РЕДАКТОР").c_str())
                              << QByteArray(framework::Ansi("Редактор").c_str());
    QTest::newRow("dot first") << QByteArray("/bin/.hidden") << QByteArray();
    QTest::newRow("this test") << QByteArray(QCoreApplication::arguments().value(0).toUtf8())
                               << QByteArray("Framework_widgets_application");
}

void ApplicationTest::titleFromExecutable() {
    QFETCH(QByteArray, startedAs);
    QFETCH(QByteArray, title);
    QCOMPARE(QByteArray(framework::TitleFromExecutable(startedAs.toStdString()).c_str()), title);
    // Working out a title for another path leaves the application's own title alone; that one
    // comes from this test's executable.
    QCOMPARE(framework::Application->Title(), "Framework_widgets_application");
}

// The rows fit one comparison: a period is added when the last byte sorts after '.', which is
// 0x2E. A closing bracket (0x29), a quote (0x22) and a space (0x20) sort before it and get none,
// while '/' (0x2F), digits and letters do.
void ApplicationTest::closingPeriod_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("index message") << QByteArray("List index out of bounds (-1)")
                                   << QByteArray("List index out of bounds (-1)");
    QTest::newRow("letter") << QByteArray("Stream write error")
                            << QByteArray("Stream write error.");
    QTest::newRow("digit") << QByteArray("OLE error 80004005") << QByteArray("OLE error 80004005.");
    QTest::newRow("period") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("quote") << QByteArray("Cannot open \"a\"") << QByteArray("Cannot open \"a\"");
    QTest::newRow("space") << QByteArray("trailing ") << QByteArray("trailing ");
    QTest::newRow("slash sorts after the period") << QByteArray("/tmp/") << QByteArray("/tmp/.");
    // The last byte is above 0x7F, so it must be compared as unsigned. As a negative signed char
    // it would sort before the period and the text would get none.
    QTest::newRow("byte above ASCII") << QByteArray(framework::Ansi("Нет файла").c_str())
                                      << QByteArray(framework::Ansi("Нет файла.").c_str());
    // An empty message has no last byte to look at and stays empty, without a lone period.
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void ApplicationTest::closingPeriod() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray(framework::WithClosingPeriod(message.toStdString()).c_str()), shown);
}

void ApplicationTest::errorBox_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("index message, no period") << 0 << "List index out of bounds (-1)";
    QTest::newRow("file message, markup shown as it is")
        << 1 << "Cannot open file \"/tmp/<b>a</b>&.txt\". No such file or directory.";
    QTest::newRow("out of memory") << 2 << "Out of memory.";
}

void ApplicationTest::errorBox() {
    QFETCH(int, kind);
    TestForm form;
    form.SetOuterSize(300, 200);
    QVERIFY(ShowActive(form));
    // Has to exist before the error is raised: the box runs its own event loop inside Fire, and
    // something must answer it from there or the call would not return.
    ModalAnswerer answerer;
    bool before = false, after = false;
    // Throws a different error for each kind: 0 and 1 are the framework's own classes, and
    // anything else is the standard bad_alloc, which the box words as "Out of memory."
    framework::Fire([&] {
        before = true;
        if (kind == 0)
            throw framework::EStringListError("List index out of bounds (-1)");
        if (kind == 1)
            throw framework::EFOpenError(
                "Cannot open file \"/tmp/<b>a</b>&.txt\". No such file or directory");
        throw std::bad_alloc();
        after = true;
    });
    // Tells a handler that ran and stopped at its error from one that was never called.
    QVERIFY(before);
    QVERIFY(!after);  // the handler stopped at its error; the program went on
    QCOMPARE(answerer.boxes.size(), size_t(1));
    const SeenBox& box = answerer.boxes[0];
    QTEST(box.text, "text");
    QCOMPARE(box.caption, QString("Framework_widgets_application"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Plain text keeps the "<b>" and "&" of a file name on show as typed; as rich text they would
    // be taken for markup.
    QCOMPARE(box.textFormat, Qt::PlainText);
    // The box belongs to the window that was active when the error came, which is why the form had
    // to be shown and activated first.
    QCOMPARE(box.owner, form.Widget());
    QCOMPARE(box.modality, Qt::ApplicationModal);
}

void ApplicationTest::errorBoxBlocksTheWindows() {
    TestForm form;
    form.SetOuterSize(300, 200);
    framework::TButton button(form);
    button.SetBounds(10, 10, 100, 25);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    QVERIFY(ShowActive(form));
    // Taken before the box opens, in the coordinates of the button's parent, which serve below as
    // the window's own.
    const QPoint onButton = button.Widget()->geometry().center();

    ModalAnswerer answerer;
    // Starts at -1 so that the check for 0 fails if the step below never ran.
    int clicksWhileOpen = -1;
    answerer.Then([&](QWidget* box) {
        // The input goes to the window, not straight to the button widget, so it takes the route
        // on which Qt holds back input for a window blocked by a modal box. The space key would
        // press a focused button, so the keyboard is covered as well.
        QTest::mouseClick(form.Widget()->windowHandle(), Qt::LeftButton, {}, onButton);
        QTest::keyClick(form.Widget()->windowHandle(), Qt::Key_Space);
        clicksWhileOpen = clicks;
        // A step given to Then has to close the box itself, or Fire would stay inside it.
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    framework::Fire([] { throw framework::EWriteError("Stream write error"); });
    QCOMPARE(answerer.modalsAnswered, 1);
    QCOMPARE(clicksWhileOpen, 0);
    // Closed, the box lets the window work again.
    QTest::mouseClick(form.Widget()->windowHandle(), Qt::LeftButton, {}, onButton);
    // Exactly one: the click made after closing counts, and the blocked ones weren't saved up and
    // delivered late.
    QCOMPARE(clicks, 1);
}

// The text may take lines × columns characters. With 2 and 3, "abcdef" just fits; "abcdefg" needs
// a third line, so one line of three is kept from either end, giving "abc…efg".
void ApplicationTest::elidedInTheMiddle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << "abcdef" << 2 << 3 << "abcdef";
    QTest::newRow("one line too many") << "abcdefg" << 2 << 3 << QString::fromUtf8("abc…efg");
    // Line breaks use up lines whatever their length: five lines against four allowed keep two
    // from the start and two from the end, though the text is far shorter than 80 columns.
    QTest::newRow("short lines") << "a\nb\nc\nd\ne" << 4 << 80 << QString::fromUtf8("a\nb…d\ne");
    QTest::newRow("empty lines count") << "\n\n\n\n\nx" << 4 << 80 << QString::fromUtf8("\n…\nx");
    // A character outside the Basic Multilingual Plane is kept whole or left out whole.
    QTest::newRow("no half character")
        << QString::fromUtf8("ab😀cdef😀gh") << 2 << 3 << QString::fromUtf8("ab…😀gh");
}

void ApplicationTest::elidedInTheMiddle() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(int, columns);
    // In the row with emoji, a cut three UTF-16 units from either end would land inside a
    // surrogate pair. Both cuts move one unit towards the start, so the first emoji is dropped
    // whole and the last is kept whole, making the tail four units long.
    QTEST(framework::ElidedInTheMiddle(text, lines, columns), "shown");
}

// A message of megabytes, as a file's name or line can make it: the box opens and closes like
// any other, showing the message's start and end within a screenful of its font, and fits on
// the screen with its button.
void ApplicationTest::hugeMessageShowsAScreenful_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("one long line") << "line";
    QTest::newRow("many lines") << "lines";
    QTest::newRow("many words") << "words";
    QTest::newRow("fatal box") << "fatal";
}

void ApplicationTest::hugeMessageShowsAScreenful() {
    QFETCH(QString, kind);
    // 4 << 20 is 4,194,304 characters. For "words", every fifth one then becomes a space, giving
    // words of four letters that can wrap, unlike the single unbroken line.
    std::string name(4 << 20, kind == "lines" ? '\n' : 'x');
    if (kind == "words")
        for (size_t i = 0; i < name.size(); i += 5)
            name[i] = ' ';
    const std::string message =
        "Cannot open file \"/tmp/" + name + "end\". No such file or directory";
    TestForm form;
    form.SetOuterSize(300, 200);
    QVERIFY(ShowActive(form));
    ModalAnswerer answerer;
    QFont boxFont;
    QScreen* screen = nullptr;
    QSize boxSize;
    // Font, screen and size are read while the box is open, since it is gone once Fire or
    // ShowFatalException returns. This step also records the box itself.
    answerer.Then([&](QWidget* box) {
        boxFont = box->font();
        screen = box->screen();
        boxSize = box->size();
        answerer.boxes.push_back(ModalAnswerer::Record(qobject_cast<QMessageBox*>(box)));
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    const framework::EFOpenError error(message);
    QString start = "Cannot open file \"/tmp/";
    if (kind == "fatal") {
        // Called directly, so the fatal box's text limit is tested without making a run fail. Its
        // text opens with a line naming the error's class and the module.
        framework::Application->ShowFatalException(error);
        start = "Exception EFOpenError in module framework_widgets_application.\n" + start;
    } else {
        framework::Fire([&] { throw error; });
    }
    QCOMPARE(error.Message(), message);  // the error itself keeps its whole message
    QCOMPARE(answerer.boxes.size(), size_t(1));
    const QString shown = answerer.boxes[0].text;
    QVERIFY(shown.startsWith(start));
    // The closing period is added to the end of the message, and that end survives the shortening.
    QVERIFY(shown.endsWith("end\". No such file or directory."));
    QVERIFY(shown.contains(QChar(0x2026)));
    const QFontMetrics metrics(boxFont);
    QVERIFY(screen);
    const QSize area = screen->availableGeometry().size();
    const qsizetype screenful = qsizetype(area.width() / metrics.averageCharWidth() + 1) *
                                (area.height() / metrics.lineSpacing() + 1);
    QVERIFY2(shown.size() <= screenful, qPrintable(QString::number(shown.size())));
    QVERIFY2(boxSize.height() <= area.height(), qPrintable(QString::number(boxSize.height())));
    QVERIFY2(boxSize.width() <= area.width(), qPrintable(QString::number(boxSize.width())));
}

// The windows' icon: the one the installed icon theme has under the program's name, else the
// built-in image; the desktop learns which entry the windows belong to.
void ApplicationTest::windowIcon_data() {
    QTest::addColumn<QString>("inTheme");  // what the theme has under the name
    QTest::newRow("installed in the theme") << "image";
    QTest::newRow("not in the theme") << "";
    QTest::newRow("in the theme, but can't be drawn") << "garbage";
}

void ApplicationTest::windowIcon() {
    QFETCH(QString, inTheme);
    testsupport::TemporaryFolder dir;
    QVERIFY(dir.isValid());
    // The folders are made first because saving an image doesn't create them.
    const auto writeImage = [](const QString& path, Qt::GlobalColor colour) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(colour);
        return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
    };
    // The colours tell the sources apart: red is the built-in image and blue the theme's, so one
    // pixel of the finished icon shows which was used.
    QVERIFY(writeImage(dir.filePath("fallback.png"), Qt::red));
    if (!inTheme.isEmpty()) {
        const QString themed = dir.filePath("icons/hicolor/48x48/apps/tagpad-test.png");
        QVERIFY(writeImage(themed, Qt::blue));
        // Cut to 20 bytes, the file still exists under the right name but can't be decoded.
        // Finding the name in the theme is therefore not enough, and the built-in image must take
        // over.
        if (inTheme == "garbage")
            QVERIFY(QFile::resize(themed, 20));
        // Qt needs this index to know the theme's folders and their sizes; without it the image
        // wouldn't be found by name.
        QFile index(dir.filePath("icons/hicolor/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(
            "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
    }
    // Theme paths and name are global to the process, so they are kept here and put back before
    // the checks, as a failing check leaves the function at once.
    const QStringList themePaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.filePath("icons")});
    QIcon::setThemeName("hicolor");

    framework::Application->SetIcon("tagpad-test", dir.filePath("fallback.png").toStdString());
    TestForm form;
    // Looked at before the theme's search paths go back, as the icon follows them.
    const QIcon icon = form.Widget()->windowIcon();
    const bool found = !icon.isNull();
    // Drawn to pixels here, while the test's theme is still in force.
    const QRgb centre = icon.pixmap(48, 48).toImage().pixel(24, 24);
    QIcon::setThemeSearchPaths(themePaths);
    QIcon::setThemeName(themeName);
    // Clears the application-wide icon so that it doesn't carry over into later tests.
    QApplication::setWindowIcon(QIcon());

    QCOMPARE(QGuiApplication::desktopFileName(), QString("tagpad-test"));
    QVERIFY(found);
    QCOMPARE(QColor(centre), QColor(inTheme == "image" ? Qt::blue : Qt::red));
}

// The main window reaches the screen before the icon is looked up and decoded: it is made
// without it, and has it once it is exposed.
void ApplicationTest::mainWindowOnScreenBeforeItsIcon() {
    failAtCreate = false;
    testsupport::TemporaryFolder dir;
    QVERIFY(dir.isValid());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath("fallback.png"), "PNG"));
    // No theme has this name, so the icon has to come from the red image.
    framework::Application->SetIcon("tagpad-test-not-in-any-theme",
                                    dir.filePath("fallback.png").toStdString());

    // What the main window's icon is as its first frame is put on the screen.
    class FirstFrame : public QObject {
    public:
        // Watches events for the whole application and returns false, so they still reach their
        // targets. It must cope with events that arrive before the main window exists.
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* window = qobject_cast<QWindow*>(watched);
            // Qt also sends Expose when a window stops being visible, so isExposed is checked too.
            // The seen flag keeps the icon from the first frame and not a later one.
            if (!seen && event->type() == QEvent::Expose && first && window &&
                window == first->Widget()->windowHandle() && window->isExposed()) {
                seen = true;
                iconThen = window->icon();
            }
            return false;
        }
        bool seen = false;
        QIcon iconThen;
    } firstFrame;
    qApp->installEventFilter(&firstFrame);
    QRgb centre = 0;
    WhenMainWindowShown([&] {
        // Owned by the main window, so it is destroyed along with it when the run ends.
        auto* poll = new QTimer(first->Widget());
        // The pointer is captured by value because the local variable is gone when the outer step
        // returns. The other captures live in the test function, which is still waiting in Run.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            const QIcon icon = first->Widget()->windowHandle()->icon();
            if (firstFrame.seen && !icon.isNull()) {
                centre = icon.pixmap(48, 48).toImage().pixel(24, 24);
                poll->stop();
                first->Widget()->close();
            }
        });
        poll->start(10);
        // If the icon never comes, the window closes after ten seconds, so the test fails on its
        // checks instead of hanging.
        QTimer::singleShot(10000, first->Widget(), [] { first->Widget()->close(); });
    });
    const int exitCode = framework::Application->Run([] {
        framework::Application->CreateForm(first);
        framework::Application->CreateForm(second);
    });
    // Taken off by hand before the checks, while the filter object is still alive.
    qApp->removeEventFilter(&firstFrame);
    QApplication::setWindowIcon(QIcon());

    QCOMPARE(exitCode, 0);
    QVERIFY(firstFrame.seen);
    QVERIFY(firstFrame.iconThen.isNull());
    QCOMPARE(QColor(centre), QColor(Qt::red));
}

void ApplicationTest::runEndsWhenMainWindowCloses_data() {
    QTest::addColumn<bool>("secondShown");
    QTest::newRow("second window hidden") << false;
    QTest::newRow("second window open") << true;
}

void ApplicationTest::runEndsWhenMainWindowCloses() {
    QFETCH(bool, secondShown);
    failAtCreate = false;
    // QPointer turns null when its widget is deleted, which lets the test see the windows'
    // destruction after the run without touching freed memory.
    QPointer<QWidget> firstWindow, secondWindow;
    bool secondHiddenAtFirst = false;
    WhenMainWindowShown([&] {
        firstWindow = first->Widget();
        secondWindow = second->Widget();
        // Being created doesn't show the second window; it stays hidden until Show is called.
        secondHiddenAtFirst = !second->Visible();
        if (secondShown)
            second->Show();
        // Closing the main window must end the run even with the second one open, where Qt by
        // itself would wait for the last window to close.
        first->Widget()->close();
    });
    const int exitCode = framework::Application->Run([] {
        framework::Application->CreateForm(first);
        framework::Application->CreateForm(second);
    });
    QCOMPARE(exitCode, 0);
    QVERIFY(secondHiddenAtFirst);
    QVERIFY(!first && !second);              // the globals no longer point at them
    QVERIFY(!firstWindow && !secondWindow);  // both windows went with the run
}

void ApplicationTest::errorAtCreateShownBeforeAnyWindow() {
    failAtCreate = true;
    // Earlier runs leave this true, so it is reset for the check below to mean anything.
    createWentOn = false;
    ModalAnswerer answerer;
    QWidgetList visibleWhileOpen;
    answerer.Then([&](QWidget* box) {
        // The list of top-level widgets includes hidden ones, hence the visibility test. The box
        // is left out because it is expected to be on screen.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window != box)
                visibleWhileOpen << window;
        answerer.boxes.push_back(ModalAnswerer::Record(qobject_cast<QMessageBox*>(box)));
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    bool mainShown = false;
    WhenMainWindowShown([&] {
        mainShown = true;
        first->Widget()->close();
    });
    const int exitCode = framework::Application->Run([] {
        framework::Application->CreateForm(first);
        framework::Application->CreateForm(second);
    });
    // Reset before the checks, since a failing one returns early and would leave later tests with
    // a failing start-up.
    failAtCreate = false;
    QCOMPARE(exitCode, 0);
    QCOMPARE(answerer.boxes.size(), size_t(1));
    QCOMPARE(answerer.boxes[0].text, QString("Cannot open file \"/x\". Gone."));
    // No window was on screen yet, so the box has no owner, unlike the one raised from an active
    // form.
    QCOMPARE(answerer.boxes[0].owner, nullptr);
    QVERIFY(visibleWhileOpen.isEmpty());
    QVERIFY(createWentOn);
    QVERIFY(mainShown);
}

void ApplicationTest::windowThatCantBeBuilt_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("framework error")
        << 0
        << "Exception EOleError in module framework_widgets_application.\nCannot find the browser "
           "engine.";
    QTest::newRow("out of memory")
        << 1 << "Exception EOutOfMemory in module framework_widgets_application.\nOut of memory.";
}

// The first window is built, then the second constructor throws out of the builder passed to Run.
// Run shows the fatal box, destroys what was already built and returns 1.
void ApplicationTest::windowThatCantBeBuilt() {
    QFETCH(int, kind);
    brokenKind = kind;
    ModalAnswerer answerer;
    QPointer<QWidget> firstWindow;
    const int exitCode = framework::Application->Run([&] {
        framework::Application->CreateForm(first);
        // Noted between the two calls, as the global is null again by the time Run returns.
        firstWindow = first->Widget();
        framework::Application->CreateForm(broken);
    });
    QCOMPARE(exitCode, 1);
    QCOMPARE(answerer.boxes.size(), size_t(1));
    QCOMPARE(answerer.boxes[0].caption, QString("Application Error"));
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
    QTEST(answerer.boxes[0].text, "text");
    // The window that was built is destroyed and its global cleared, and the one that failed
    // leaves no pointer behind.
    QVERIFY(!first && !broken);
    QVERIFY(!firstWindow);
}

TAGPAD_UI_TEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
