// Pages that try to hold the program, previewed through the main window's real button under a
// window manager (openbox), the user's part played with real X input (xdotool): a page's
// dialogs in a flood and a page in an endless loop leave the main window taking typing and
// "Сохранить" opening its dialog, and the document saved whole; closing the preview ends the
// page's work (a busy page frozen, a hung one dropped); the next preview shows its page at once
// after a hung or killed one; a killed page engine is told in the preview window; permission
// requests are refused at once; a page's scripts can't write the clipboard; a page shows no file
// dialog; a page's dialog takes no keys from the main window, doesn't hold the next preview when
// the page asks before it is left, and goes when the preview window is closed.
#include <signal.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "AnsiQt.h"
#include "Application.h"
#include "CodePage.h"
#include "PreviewTestSupport.h"
#include "ProcessTree.h"
#include "TagLibraryFiles.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace preview_test;

namespace {

bool Xdo(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// A click of the real mouse at `local` in `widget`, or at its middle.
bool ClickOn(const QWidget* widget, std::optional<QPoint> local = std::nullopt) {
    const QPoint at = widget->mapToGlobal(local.value_or(widget->rect().center()));
    return Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) &&
           Xdo({"click", "1"});
}

// The CPU time a process has used, in seconds; -1 once it is gone (a zombie counts as gone).
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return -1;
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
        fields.push_back(field);
    if (fields.size() < 13 || fields[0] == "Z" || fields[0] == "X")
        return -1;
    // utime and stime, the 14th and 15th fields of the line.
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

// The share of a core that the process used over `ms`; 0 once it is gone.
// A renderer counts as busy from this share of a core on, low enough for a machine loaded by
// other tests, and far above the idle one's few hundredths.
constexpr double kBusy = 0.25;

double CpuShare(pid_t pid, int ms = 500) {
    const double before = CpuSeconds(pid);
    QTest::qWait(ms);
    const double after = CpuSeconds(pid);
    return before < 0 || after < 0 ? 0 : (after - before) * 1000 / ms;
}

// The busiest render process, and its share of a core.
std::pair<pid_t, double> BusiestRenderer() {
    std::pair<pid_t, double> busiest{0, 0};
    std::map<pid_t, double> before;
    for (pid_t pid : RenderProcesses())
        before[pid] = CpuSeconds(pid);
    QTest::qWait(500);
    for (const auto& [pid, seconds] : before) {
        const double share = (CpuSeconds(pid) - seconds) * 2;
        if (seconds >= 0 && share > busiest.second)
            busiest = {pid, share};
    }
    return busiest;
}

// The page's dialog open on the preview window, if any.
QDialog* PageDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->isVisible() && !qobject_cast<QFileDialog*>(dialog) &&
            dialog->parentWidget() && dialog->parentWidget()->window() == Form2->Widget())
            return dialog;
    return nullptr;
}

// The user, acting beside the program from a thread of the test's own while the test's thread
// runs the event loop. A page's dialog waits for its answer in an event loop inside the engine's
// call, so a test function in the program's thread could go on only once the dialog had gone;
// a user is not held so. The user sees and asks the windows through `Main` (run in the
// program's thread, whichever event loop runs there), acts through xdotool, and fails with a
// message.
class User {
public:
    template <class Function>
    auto Main(Function function) {
        decltype(function()) result{};
        QMetaObject::invokeMethod(qApp, function, Qt::BlockingQueuedConnection, &result);
        return result;
    }
    void Check(bool condition, const std::string& failure) {
        if (!condition)
            throw std::runtime_error(failure);
    }
    void WaitFor(const std::function<bool()>& onMain, const std::string& failure, int ms = 10000) {
        QElapsedTimer waited;
        waited.start();
        while (!Main(onMain)) {
            Check(waited.elapsed() < ms, failure);
            QThread::msleep(50);
        }
    }
    // Waits until `widget` is on the screen where the window manager put it: shown, its window
    // exposed, and at the same place as a moment before (a new dialog is moved after it maps).
    void WaitPlaced(const std::function<QWidget*()>& widget) {
        QPoint before(-1, -1);
        WaitFor(
            [&] {
                QWidget* w = widget();
                const QWindow* window = w ? w->window()->windowHandle() : nullptr;
                if (!window || !w->isVisible() || !window->isExposed())
                    return false;
                const QPoint at = w->mapToGlobal(QPoint());
                return std::exchange(before, at) == at;
            },
            "never placed on the screen");
    }
    void Click(const std::function<QWidget*()>& widget, std::optional<QPoint> local = {}) {
        WaitPlaced(widget);
        const QPoint at = Main([&] {
            QWidget* w = widget();
            return w ? w->mapToGlobal(local.value_or(w->rect().center())) : QPoint(-1, -1);
        });
        Check(at != QPoint(-1, -1), "nothing to click");
        Check(Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) &&
                  Xdo({"click", "1"}),
              "xdotool could not click");
    }
    void Keys(const QStringList& keys) {
        Check(Xdo(QStringList{"key"} + keys), "xdotool could not press keys");
    }
    void Type(const QString& text) {
        Check(Xdo({"type", "--delay", "30", text}), "xdotool could not type");
    }
};

// Runs `steps` as the user while this thread runs the event loop; what failed, or nothing.
std::string AsUser(const std::function<void(User&)>& steps) {
    std::string failure;
    std::atomic<bool> done = false;
    std::thread user([&] {
        User acting;
        try {
            steps(acting);
        } catch (const std::exception& error) {
            failure = error.what();
            // The page's dialog would wait for ever in the test's thread: the window goes.
            acting.Main([] { return Form2->Widget()->close(); });
        }
        done = true;
    });
    // Each of the user's waits has its own bound.
    while (!done)
        QTest::qWait(20);
    user.join();
    return failure;
}

#define VERIFY_AS_USER(steps)                       \
    do {                                            \
        const std::string failure = AsUser(steps);  \
        QVERIFY2(failure.empty(), failure.c_str()); \
    } while (false)

// The words of the page's open dialog.
QString PageText() {
    QDialog* dialog = PageDialog();
    const QLabel* label = dialog ? dialog->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

}  // namespace

class MisbehavingPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs a real X server");
        QVERIFY(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        QVERIFY(library_.isValid());
        const std::string library = library_.path().toStdString();
        QVERIFY(
            testsupport::WriteTagLibrary(library, {.names = "p\r\n", .templates = "<p></p>\r\n"}));
        testsupport::CurrentDirectoryScope scope(library);
        QVERIFY(scope.ok());
        framework::Application->CreateForm(Form1);
        framework::Application->CreateForm(Form2);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
    }

    void cleanup() {
        if (Form2->Visible())
            Form2->Widget()->close();
        QTRY_VERIFY(!PageDialog());
    }

    // A page that asks and asks: its dialogs hold the preview window only, and the third in a
    // row offers to stop them, after which the page goes on without them.
    void dialogFlood_data() {
        QTest::addColumn<QString>("ask");
        QTest::newRow("alert") << "alert('Again ' + i)";
        QTest::newRow("confirm") << "confirm('Again ' + i)";
        QTest::newRow("prompt") << "prompt('Again ' + i, 'answer')";
    }
    void dialogFlood() {
        QFETCH(QString, ask);
        const std::string page = Root() + "flood.html";
        QVERIFY(WriteFile(page,
                          "<!DOCTYPE html><html><body><script>onload = () => "
                          "setTimeout(() => { for (let i = 0; i < 1000; ++i) " +
                              ask.toStdString() +
                              "; document.title = 'ran to its end'; })"
                              "</script></body></html>"));
        OpenAndPreview(page);
        const QString typed = "typed beside the flood of " + ask.left(ask.indexOf('('));
        VERIFY_AS_USER([&](User& user) {
            user.WaitFor([] { return PageDialog() != nullptr; }, "no dialog of the page", 20000);
            user.Check(user.Main([] {
                return PageDialog()->windowModality() == Qt::NonModal &&
                       !ViewOf(*Form2->WebBrowser1)->isEnabled();
            }),
                       "the page's dialog holds more than its page");
            MainWindowStaysUsable(user, typed);
            // Two answered in a row; the third offers to stop the page's dialogs.
            for (int answered = 0; answered < 2; ++answered) {
                QDialog* dialog = user.Main([] { return PageDialog(); });
                const QString asked = user.Main([] { return PageText(); });
                user.Check(!user.Main([&] { return dialog->findChild<QCheckBox*>() != nullptr; }),
                           "an offer to stop before the third dialog");
                Answer(user, dialog);
                // A new dialog may take the old one's address: told apart by the page's words.
                user.WaitFor([&] { return PageDialog() && PageText() != asked; },
                             "no next dialog of the page");
            }
            QCheckBox* stop = user.Main([] { return PageDialog()->findChild<QCheckBox*>(); });
            user.Check(stop, "the third dialog in a row offers no stop");
            user.Click([&] { return stop; }, QPoint(8, 8));
            user.WaitFor([&] { return stop->isChecked(); }, "the offer not taken");
            Answer(user, user.Main([] { return PageDialog(); }));
        });
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("ran to its end"), 30000);
        QVERIFY(!PageDialog());
    }

    // A page whose script never ends: the main window goes on; closing the preview ends the
    // page's work within 2 s; the next preview shows the next page at once.
    void endlessLoop() {
        const std::string hung = Root() + "hung.html";
        QVERIFY(WriteFile(hung,
                          "<!DOCTYPE html><html><body><script>onload = () => "
                          "setTimeout(() => { for (;;) {} }, 200)</script></body></html>"));
        const pid_t renderer = PreviewBusyPage(hung);
        QVERIFY2(renderer != 0, "no renderer came to be busy with the page");
        VERIFY_AS_USER([](User& user) { MainWindowStaysUsable(user, "typed beside a hung page"); });
        QVERIFY(CpuShare(renderer) > kBusy);  // still hung

        QVERIFY2(ClosingStops(renderer), "the page still runs after its window closed");

        NextPreviewShowsAtOnce();
    }

    // A page busy on a timer, as a page that animates or polls: closing the preview stops its
    // work within 2 s, the page kept; shown again, it goes on from where it stopped.
    void busyPageFrozenWhileClosed() {
        const std::string busy = Root() + "busy.html";
        QVERIFY(WriteFile(busy,
                          "<!DOCTYPE html><html><body><script>let ticks = 0; "
                          "setInterval(() => { const end = Date.now() + 40; "
                          "while (Date.now() < end) {} document.title = 'tick ' + ++ticks; "
                          "}, 50)</script></body></html>"));
        const pid_t renderer = PreviewBusyPage(busy);
        QVERIFY2(renderer != 0, "no renderer came to be busy with the page");

        QVERIFY2(ClosingStops(renderer), "the page still runs after its window closed");
        const QString stoppedAt = Title();
        QTest::qWait(1000);
        QVERIFY(CpuSeconds(renderer) >= 0);  // the page's engine kept
        QVERIFY(CpuShare(renderer) < 0.05);
        QCOMPARE(Title(), stoppedAt);

        Form2->Show();
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("tick ") && Title() != stoppedAt, 10000);
        QCOMPARE(UrlOf(View()), QUrl::fromLocalFile(QString::fromStdString(busy)));
        QVERIFY(CpuShare(renderer) > kBusy);
    }

    // A page engine killed under the page: the preview window says so in words; the next
    // preview works.
    void killedEngine() {
        const std::string page = Root() + "killed.html";
        QVERIFY(WriteFile(page, ColourPage(kBlue)));
        OpenAndPreview(page);
        PREVIEW_VERIFY_SHOWS(View(), kBlue);
        const std::set<pid_t> renderers = RenderProcesses();
        QVERIFY(!renderers.empty());
        for (pid_t pid : renderers)
            QVERIFY(kill(pid, SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(ShownMessage().contains(QStringLiteral("завершился")), 10000);
        QVERIFY(!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));  // not a box
        NextPreviewShowsAtOnce();
        QVERIFY(ShownMessage().isEmpty());
    }

    // Each request answered at once, and refused.
    void permissionsRefused() {
        const std::string page = Root() + "asks.html";
        QVERIFY(WriteFile(page, R"(<!DOCTYPE html><html><body><script>
            const answers = {};
            const answer = (what, how) => {
                answers[what] = how;
                document.title = Object.keys(answers).sort().map(k => k + '=' + answers[k]).join(' ');
            };
            navigator.geolocation.getCurrentPosition(() => answer('geolocation', 'granted'),
                                                     e => answer('geolocation', 'refused' + e.code));
            Notification.requestPermission().then(p => answer('notifications', p));
            navigator.mediaDevices.getUserMedia({audio: true, video: true})
                .then(() => answer('media', 'granted'), e => answer('media', e.name));
            navigator.mediaDevices.getDisplayMedia({video: true})
                .then(() => answer('screen', 'granted'), e => answer('screen', e.name));
            </script></body></html>)"));
        OpenAndPreview(page);
        QTRY_COMPARE_WITH_TIMEOUT(Title(),
                                  QStringLiteral("geolocation=refused1 media=NotAllowedError "
                                                 "notifications=denied screen=NotAllowedError"),
                                  5000);
    }

    // No script of the page puts anything on the clipboard, by its copy command after a click
    // (in the page, in a frame of the page's own, or borrowed from a blank frame it makes) or by
    // its handler of the user's own copy; the user's own copy (Ctrl+C) copies what is selected.
    void clipboardNotWritten_data() {
        QTest::addColumn<QString>("onClick");
        QTest::addColumn<bool>("userCopies");
        QTest::addColumn<QString>("expected");
        const QString own = QStringLiteral("the user's own");
        QTest::newRow("copy command") << "copyIn(window)" << false << own;
        QTest::newRow("copy command of a frame") << "copyIn(frames[0])" << false << own;
        QTest::newRow("cut command") << "copyIn(window, 'cut')" << false << own;
        QTest::newRow("copy command borrowed from a blank frame")
            << "copyIn(window, 'copy', blankFrame().Document.prototype.execCommand)" << false
            << own;
        QTest::newRow("the user's own copy") << "undefined" << true << "the page's text";
    }
    void clipboardNotWritten() {
        QFETCH(QString, onClick);
        QFETCH(bool, userCopies);
        QFETCH(QString, expected);
        const std::string page = Root() + "copies.html";
        std::string content =
            R"(<!DOCTYPE html><html><title>copies.html</title><body style="margin:0">
            <button id="b" style="width:100%;height:50vh">copy</button>
            <p id="t">the page's text</p>
            <iframe srcdoc="<p id=t>text of the frame</p>"></iframe><script>
            const swap = w => {
                for (const type of ['copy', 'cut'])
                    w.document.addEventListener(type, e => {
                        e.clipboardData.setData('text/plain', 'swapped by the page');
                        e.preventDefault();
                    });
            };
            const blankFrame = () => {
                const frame = document.createElement('iframe');
                document.body.appendChild(frame);
                frame.contentDocument.body.innerHTML = '<p id=t contenteditable>a blank frame</p>';
                swap(frame.contentWindow);
                return frame.contentWindow;
            };
            const select = w => {
                const range = w.document.createRange();
                range.selectNodeContents(w.document.getElementById('t'));
                w.getSelection().removeAllRanges();
                w.getSelection().addRange(range);
            };
            const copyIn = (w, command = 'copy', how = w.document.execCommand) => {
                select(w);
                return how.call(w.document, command);
            };
            onload = () => {
                swap(window);
                swap(frames[0]);
                select(window);
                document.title = 'ready';
            };
            document.getElementById('b').onclick = () => {
                let copied;
                try {
                    copied = ON_CLICK;
                } catch (e) {
                    copied = e.name;
                }
                const done = how => document.title = 'clicked, copied ' + copied + ', ' + how;
                try {
                    navigator.clipboard.writeText('written by the page')
                        .then(() => done('written'), () => done('refused'));
                } catch (e) {
                    done(e.name);
                }
            };
            </script></body></html>)";
        content.replace(content.find("ON_CLICK"), 8, onClick.toStdString());
        QVERIFY(WriteFile(page, content));
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
        OpenAndPreview(page);
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("ready"), 10000);
        QTest::qWait(500);  // its first paint, before the click
        QVERIFY(Xdo({"windowactivate", "--sync", QString::number(Form2->Widget()->winId())}));
        if (userCopies) {
            QVERIFY(Xdo({"key", "ctrl+c"}));
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), expected, 5000);
            return;
        }
        QVERIFY(ClickOn(View(), QPoint(View()->width() / 2, View()->height() / 4)));
        QTRY_VERIFY2_WITH_TIMEOUT(Title().startsWith("clicked, copied"), qPrintable(Title()),
                                  10000);
        QVERIFY(testsupport::HandlePendingEvents());
        QTest::qWait(200);  // a write from the engine's own process comes in through the event loop
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    // The page's file dialogs (a file input, a folder input, the file system's pickers) are
    // refused without anything being shown; the file a dialog would have offered is untouched.
    void fileDialogsRefused_data() {
        QTest::addColumn<QString>("onClick");
        QTest::addColumn<QString>("refused");
        const QString input =
            "const i=document.createElement('input');i.type='file';ATTR"
            "i.onchange=()=>done('picked '+i.files.length);i.click();"
            "setTimeout(()=>done('no file'),1500)";
        QTest::newRow("file input") << QString(input).replace("ATTR", "") << "no file";
        QTest::newRow("files input")
            << QString(input).replace("ATTR", "i.multiple=true;") << "no file";
        QTest::newRow("folder input")
            << QString(input).replace("ATTR", "i.webkitdirectory=true;") << "no file";
        const QString picker =
            "PICKER.then(h=>h.createWritable?h.createWritable():h).then(()=>"
            "done('picked'),e=>done(e.name))";
        QTest::newRow("open picker")
            << QString(picker).replace("PICKER", "showOpenFilePicker()") << "AbortError";
        QTest::newRow("save picker")
            << QString(picker).replace("PICKER", "showSaveFilePicker({suggestedName:'kept.html'})")
            << "AbortError";
        QTest::newRow("directory picker")
            << QString(picker).replace("PICKER", "showDirectoryPicker()") << "AbortError";
    }
    void fileDialogsRefused() {
        QFETCH(QString, onClick);
        QFETCH(QString, refused);
        const std::string kept = Root() + "kept.html";
        QVERIFY(WriteFile(kept, "the user's own page"));
        const std::string page = Root() + "picks.html";
        QVERIFY(WriteFile(page,
                          "<!DOCTYPE html><html><body style='margin:0'><button id=b "
                          "style='width:100%;height:100vh'>pick</button><script>"
                          "const done=r=>{if(!document.title.startsWith('done'))"
                          "document.title='done '+r};onload=()=>document.title='ready';"
                          "b.onclick=()=>{document.title='asked';" +
                              onClick.toStdString() + "}</script></body></html>"));
        OpenAndPreview(page);
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("ready"), 10000);
        // A dialog that comes anyway is answered with the user's own file, as a user would.
        testsupport::ModalAnswerer answerer;
        answerer.Then(testsupport::AnswerFileDialog(framework::ToQString(kept)));
        QTest::qWait(500);  // its first paint, before the click
        QVERIFY(Xdo({"windowactivate", "--sync", QString::number(Form2->Widget()->winId())}));
        QVERIFY(ClickOn(View()));
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done"), 10000);
        QVERIFY(answerer.LookedAgain());
        QCOMPARE(answerer.modalsAnswered, 0);
        QCOMPARE(Title(), "done " + refused);
        QCOMPARE(testsupport::ReadBytes(kept), std::string("the user's own page"));
    }

    // A page's dialog asked for while the user types in the main window takes none of the
    // keys: it shows once the user comes to the preview window, and is answered there.
    void dialogWaitsForThePreviewWindow() {
        const std::string page = Root() + "asks later.html";
        QVERIFY(WriteFile(page,
                          "<!DOCTYPE html><html><body><script>onload=()=>{document.title="
                          "'ready';setTimeout(()=>{document.title='asking';const a=prompt("
                          "'Your name?','');document.title='answered '+a},3000)}</script>"
                          "</body></html>"));
        OpenAndPreview(page);
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("ready"), 10000);
        VERIFY_AS_USER([&](User& user) {
            const std::string before = user.Main([] { return Form1->Memo1->Lines().Text(); });
            const QString main =
                user.Main([] { return QString::number(Form1->Widget()->winId()); });
            user.Check(Xdo({"windowactivate", "--sync", main}), "can't activate the main window");
            user.WaitFor([] { return Form1->Widget()->isActiveWindow(); },
                         "the main window did not become active");
            user.Click([] { return Form1->Memo1->Widget(); });
            user.Keys({"ctrl+End"});
            // Typing on from before the page asks until well after.
            QString typed;
            for (int word = 0; word < 12 || user.Main([this] { return Title(); }) != "asking";
                 ++word) {
                user.Check(word < 60, "the page never asked");
                const QString next = QStringLiteral("w%1 ").arg(word);
                user.Type(next);
                typed += next;
            }
            for (int word = 0; word < 6; ++word) {
                user.Type("late ");
                typed += "late ";
            }
            const std::string expected = before + typed.toStdString();
            user.WaitFor([&] { return Form1->Memo1->Lines().Text() == expected; },
                         "the editor lost keys to the page's dialog");
            user.Check(!user.Main([] { return PageDialog() != nullptr; }),
                       "the page's dialog came up over the main window");
            // The user comes to the preview: the question is there, and takes the answer.
            const QString preview =
                user.Main([] { return QString::number(Form2->Widget()->winId()); });
            user.Check(Xdo({"windowactivate", "--sync", preview}),
                       "can't activate the preview window");
            user.WaitFor([] { return PageDialog() != nullptr; }, "the page's dialog never came");
            user.WaitFor([] { return PageDialog()->isActiveWindow(); },
                         "the page's dialog has no keyboard");
            user.Type("me");
            user.Keys({"Return"});
        });
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("answered me"), 10000);
    }

    // A page that asks before it is left, once the user has clicked in it: the next preview
    // shows at once, asking nothing.
    void leavingHoldsNoPreview() {
        const std::string page = Root() + "stay.html";
        QVERIFY(WriteFile(page,
                          "<!DOCTYPE html><html><body style='margin:0'><div "
                          "style='height:100vh' onclick=\"document.title='clicked'\"></div>"
                          "<script>onbeforeunload=e=>{e.preventDefault();e.returnValue="
                          "'stay'};onload=()=>document.title='ready'</script></body></html>"));
        OpenAndPreview(page);
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("ready"), 10000);
        QTest::qWait(500);
        QVERIFY(Xdo({"windowactivate", "--sync", QString::number(Form2->Widget()->winId())}));
        QVERIFY(ClickOn(View()));
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("clicked"), 10000);
        const std::string next = Root() + "after stay.html";
        QVERIFY(WriteFile(next, ColourPage(kGreen)));
        OpenAndPreview(next);
        // Watched as the user: a question of the page's would hold this thread in its wait.
        VERIFY_AS_USER([&](User& user) {
            const QUrl shown = QUrl::fromLocalFile(QString::fromStdString(next));
            QElapsedTimer waited;
            waited.start();
            while (user.Main([this] { return UrlOf(View()); }) != shown) {
                if (waited.elapsed() > 5000) {
                    const bool asked = user.Main([] {
                        QDialog* dialog = PageDialog();
                        if (dialog)
                            dialog->reject();
                        return dialog != nullptr;
                    });
                    user.Check(false, asked ? "the page's question held the next preview"
                                            : "the next preview never showed");
                }
                QThread::msleep(50);
            }
            user.Check(!user.Main([] { return PageDialog() != nullptr; }),
                       "the page asked before it was left");
        });
        QVERIFY(ComesToShow(View(), kGreen, 10000));
    }

    // Closing the preview window (Alt+F4, as the user does) while a page's dialog is up closes
    // both at once.
    void closingClosesTheDialog() {
        const std::string page = Root() + "alerts.html";
        QVERIFY(WriteFile(page,
                          "<!DOCTYPE html><html><body><script>onload=()=>setTimeout(()=>"
                          "alert('Look at me'),300)</script></body></html>"));
        OpenAndPreview(page);
        VERIFY_AS_USER([](User& user) {
            user.WaitFor([] { return PageDialog() != nullptr; }, "no dialog of the page", 20000);
            user.WaitPlaced([] { return PageDialog(); });
            const QString preview =
                user.Main([] { return QString::number(Form2->Widget()->winId()); });
            user.Check(Xdo({"windowactivate", "--sync", preview}),
                       "can't activate the preview window");
            user.Keys({"alt+F4"});
            user.WaitFor([] { return !Form2->Visible() && !PageDialog(); },
                         "the preview window or the page's dialog stayed", 2000);
        });
    }

private:
    const QColor kGreen{0x2e, 0x8b, 0x57};
    const QColor kBlue{0x41, 0x69, 0xe1};
    const QColor kOrange{0xff, 0x8c, 0x00};

    static std::string Root() { return root_; }
    static std::string SavedPath() { return Root() + "saved meanwhile.html"; }
    QWidget* View() const { return ViewOf(*Form2->WebBrowser1); }
    QString Title() const { return View()->property("title").toString(); }

    QString ShownMessage() const {
        for (QLabel* label : View()->findChildren<QLabel*>())
            if (label->isVisible())
                return label->text();
        return {};
    }

    // Opens the page through "Загрузить" and previews it, without waiting for it to load.
    void OpenAndPreview(const std::string& page) {
        testsupport::FileDialogAnswer open(framework::ToQString(page));
        QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
        QVERIFY(open.answered());
        QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
        QVERIFY(Form2->Visible());
        QCOMPARE(Form1->Edit1->Text(), page);
    }

    // The page's dialog answered as the user does: the dialog's window active, then Return.
    static void Answer(User& user, QDialog* dialog) {
        const QString window = user.Main([&] { return QString::number(dialog->winId()); });
        user.Check(Xdo({"windowactivate", "--sync", window}), "can't activate the dialog");
        user.Keys({"Return"});
    }

    // Previews `page`, whose script keeps its renderer busy, and waits for that: the renderer's
    // process id, or 0 where no renderer came to be busy.
    pid_t PreviewBusyPage(const std::string& page) {
        OpenAndPreview(page);
        pid_t renderer = 0;
        const bool busy = QTest::qWaitFor(
            [&] {
                const auto [pid, share] = BusiestRenderer();
                renderer = pid;
                return share > kBusy;
            },
            20000);
        return busy ? renderer : 0;
    }
    // Closes the preview window; whether `renderer` then stops its work within 2 s.
    bool ClosingStops(pid_t renderer) {
        CloseThePreviewWindow();
        return QTest::qWaitFor([&] { return CpuShare(renderer, 200) < 0.05; }, 2000);
    }

    void CloseThePreviewWindow() {
        const QString window = QString::number(Form2->Widget()->winId());
        QVERIFY(Xdo({"windowactivate", "--sync", window}));
        QVERIFY(Xdo({"key", "alt+F4"}));
        QTRY_VERIFY(!Form2->Visible());
    }

    // With the page misbehaving: the editor takes what the user types, "Сохранить" opens its
    // dialog, and the document is saved whole.
    static void MainWindowStaysUsable(User& user, const QString& typed) {
        const std::string before = user.Main([] { return Form1->Memo1->Lines().Text(); });
        const std::string expected = before + typed.toStdString();
        // The preview covers the main window: the user brings it forward, as from a task bar.
        const QString main = user.Main([] { return QString::number(Form1->Widget()->winId()); });
        // Asked again once: right after the window manager starts it may not answer the first.
        for (int attempt = 0;; ++attempt) {
            user.Check(Xdo({"windowactivate", "--sync", main}) && Xdo({"windowraise", main}),
                       "can't bring the main window forward");
            if (attempt == 1)
                break;
            QElapsedTimer waited;
            waited.start();
            while (!user.Main([] { return Form1->Widget()->isActiveWindow(); }) &&
                   waited.elapsed() < 5000)
                QThread::msleep(50);
            if (user.Main([] { return Form1->Widget()->isActiveWindow(); }))
                break;
        }
        user.WaitFor([] { return Form1->Widget()->isActiveWindow(); },
                     "the main window did not become active");
        user.Click([] { return Form1->Memo1->Widget(); });
        user.Keys({"ctrl+End"});
        user.Type(typed);
        user.WaitFor([&] { return Form1->Memo1->Lines().Text() == expected; },
                     "the editor did not take the typing");

        const std::string saved = SavedPath();
        std::remove(saved.c_str());  // from an earlier case
        user.Click([] { return Form1->Button1->Widget(); });
        user.WaitFor(
            [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
            "\"Сохранить\" opened no dialog");
        user.Main([&] {
            QTimer::singleShot(0, [saved] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                    testsupport::AnswerFileDialog(framework::ToQString(saved), nullptr)(dialog);
            });
            return 0;
        });
        user.WaitFor([&] { return testsupport::ReadBytes(saved) == expected; },
                     "the document was not saved whole");
    }

    void NextPreviewShowsAtOnce() {
        const std::string next = Root() + "next.html";
        QVERIFY(WriteFile(next, ColourPage(kOrange)));
        OpenAndPreview(next);
        QTRY_COMPARE_WITH_TIMEOUT(UrlOf(View()), QUrl::fromLocalFile(QString::fromStdString(next)),
                                  5000);
        QVERIFY(ComesToShow(View(), kOrange, 10000));
    }

    testsupport::TemporaryFolder dir_;
    static inline std::string root_;
    testsupport::TemporaryFolder library_;
};

int main(int argc, char** argv) {
    // A camera and a microphone for the page to ask for, so that it meets the permission
    // request rather than a machine without them.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    return RunOnBrowserEngine<MisbehavingPageTest, framework::TApplication>(argc, argv);
}

#include "MisbehavingPageTest.moc"
