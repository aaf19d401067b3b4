// The real program, started as a user starts it and driven as a user drives it, with real X
// input under a window manager (openbox), while its preview shows pages that would take it
// down: whatever the page does, the program's own process holds none of the engine, the main
// window keeps taking typing, "Сохранить" opens its dialog and the unsaved document is saved
// whole; a page that fills memory (its storage, WebGL textures) under a memory limit ends the
// preview's processes only; a chooser of the page leaves the main window free; a page
// whose style sheet is a FIFO doesn't keep the program from ending within 2 s, with no process
// left; a killed preview comes back at the next preview; the preview runs in a network of its
// own, and still shows its page and is heard by a screen reader (or, where a bus is at an
// abstract address, in the machine's network). TAGPAD_PROGRAM_UNDER_TEST names
// another build's program to run instead (to see these fail where the engine runs in the
// program).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ProcessTree.h"
#include "SocketWatch.h"
#include "TagLibraryFiles.h"
#include "TestFiles.h"
#include "Unit1Design.h"

using namespace preview_test;

namespace {

QString Xdo(const QStringList& arguments, bool* ok = nullptr) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(30000);
    if (ok)
        *ok = xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// The visible windows of a process, as the window manager lists them.
QStringList WindowsOf(pid_t pid) {
    return Xdo({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--class", "."})
        .split('\n', Qt::SkipEmptyParts);
}

// The client area's place on the screen.
QPoint ClientOrigin(const QString& window) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {"-id", window});
    info.waitForFinished(10000);
    QPoint origin;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
        if (line.contains("Absolute upper-left X:"))
            origin.setX(line.section(':', 1).trimmed().toInt());
        if (line.contains("Absolute upper-left Y:"))
            origin.setY(line.section(':', 1).trimmed().toInt());
    }
    return origin;
}

QColor ScreenCentreColour() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen->geometry().center();
    const QImage pixel = screen->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

std::string ColourPage(const QColor& colour) {
    return "<!DOCTYPE html><html><body style=\"margin:0;height:100vh;background:" +
           colour.name().toStdString() + "\"></body></html>";
}

// Pages that fill memory as fast as they can: blobs kept and stored in IndexedDB, or WebGL
// textures. Each also fills the view with its colour, so that the test sees it shown.
std::string StoragePage() {
    return "<!DOCTYPE html><html><body style=\"margin:0;height:100vh;background:#804020\">"
           "<script>const kept = []; let db = null, n = 0;"
           "const open = indexedDB.open('fill', 1);"
           "open.onupgradeneeded = e => e.target.result.createObjectStore('s');"
           "open.onsuccess = e => { db = e.target.result; };"
           "function more() { for (let i = 0; i < 4; i++) {"
           " const bytes = new Uint8Array(16 << 20); bytes.fill(n & 255 | 1);"
           " const blob = new Blob([bytes]); kept.push(blob);"
           " if (db) db.transaction('s', 'readwrite').objectStore('s').put(blob, n);"
           " n++; } setTimeout(more, 0); }"
           "more();</script></body></html>";
}
std::string WebGlPage() {
    return "<!DOCTYPE html><html><body style=\"margin:0;height:100vh;background:#204080\">"
           "<canvas id=c width=64 height=64></canvas>"
           "<script>const gl = document.getElementById('c').getContext('webgl');"
           "const size = 2048, bytes = new Uint8Array(size * size * 4).fill(7), kept = [];"
           "function more() { for (let i = 0; i < 4; i++) {"
           " const t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
           " gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, size, 0, gl.RGBA,"
           " gl.UNSIGNED_BYTE, bytes); kept.push(t); }"
           " gl.drawArrays(gl.POINTS, 0, 1); gl.finish(); setTimeout(more, 0); }"
           "if (gl) more();</script></body></html>";
}

// The processes of the program's tree whose name is `name`.
std::vector<pid_t> Named(pid_t root, const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& [pid, processName] : ProcessesUnder(root))
        if (processName == name && pid != root)
            found.push_back(pid);
    return found;
}

// A process's state letter ('Z' a zombie), 'X' once it is gone.
char StateOf(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 'X';
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() ? 'X' : line.at(close + 2);
}

bool Alive(pid_t pid) {
    const char state = StateOf(pid);
    return state != 'X' && state != 'Z';
}

}  // namespace

class PreviewProcessTest : public QObject {
    Q_OBJECT

    // The program under test, its main window and its start-up folder.
    struct Program {
        pid_t pid = 0;
        QString window;
        QPoint origin;
    };

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(testsupport::WriteTagLibrary(dir_.path().toStdString(),
                                             {.names = "a\r\n", .templates = "<a></a>\r\n"}));
        // Whatever the program leaves running when it ends comes back to the test, to be
        // seen, and ended.
        QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        program_ = qEnvironmentVariable("TAGPAD_PROGRAM_UNDER_TEST", TAGPAD_PROGRAM);
        // The program's runtime folder, else Qt makes one in the temporary folder and warns.
        QVERIFY(QDir().mkpath(dir_.filePath("runtime")));
        QVERIFY(QFile::setPermissions(dir_.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("runtime")));
    }
    void cleanup() { EndAll(); }
    void cleanupTestCase() { EndAll(); }

    // A preview, then the preview's process killed as a crash or the system would end it: the
    // program holds none of the engine, and the next preview starts it again and shows its
    // page.
    void killedPreviewComesBack() {
        Program run = Start();
        QVERIFY(run.pid);
        const QString page = Page("green.html", ColourPage(Qt::green));
        QVERIFY(Open(run, page));
        QVERIFY(Preview(run));
        QVERIFY2(Shows(Qt::green), "the preview doesn't show its page");
        QVERIFY2(!Maps(run.pid).contains("libQt6WebEngine"),
                 "the program has the browser engine loaded");
        const std::vector<pid_t> preview = Named(run.pid, "tagpad-preview");
        QVERIFY2(preview.size() == 1, "no preview process");
        QVERIFY(Maps(preview.front()).contains("libQt6WebEngine"));
        QVERIFY(kill(preview.front(), SIGKILL) == 0);
        QVERIFY(QTest::qWaitFor([&] { return !Alive(preview.front()); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !Shows(Qt::green); }, 10000));
        QVERIFY2(Alive(run.pid), "the program ended with its preview");
        QVERIFY(Preview(run));
        QVERIFY2(Shows(Qt::green), "the next preview doesn't show the page");
        QCOMPARE(Named(run.pid, "tagpad-preview").size(), size_t(1));
    }

    // The preview program runs in a network of its own, with no address at all (its loopback
    // down), where the display and the buses are reached by paths, as here: it still shows its
    // page with the engine's sandbox on (for an ordinary user), and a screen reader still hears
    // its window.
    void previewHasNetworkOfItsOwn() {
        // Qt's bridge on, the accessibility bus running before the program starts, as with a
        // screen reader.
        QVERIFY(QProcess::execute("dbus-send", {"--session", "--print-reply", "--dest=org.a11y.Bus",
                                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"}) == 0);
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        Program run = Start();
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        QVERIFY(run.pid);
        QVERIFY(Open(run, Page("blue.html", ColourPage(Qt::blue))));
        QVERIFY(Preview(run));
        QVERIFY2(Shows(Qt::blue), "the preview doesn't show its page");
        const std::vector<pid_t> preview = Named(run.pid, "tagpad-preview");
        QVERIFY2(preview.size() == 1, "no preview process");
        const QString proc = QString("/proc/%1/").arg(preview.front());
        const std::string network = NetworkOf(std::to_string(preview.front()));
        QVERIFY(!network.empty());
        QVERIFY2(network != NetworkOf("self"), "the preview shares the machine's network");
        QVERIFY2(NoAddressIn(proc.toStdString()), "the preview's network has an address");
        // The engine's sandbox still on for an ordinary user: its render processes' system
        // calls filtered (seccomp's filter mode, 2).
        int renderers = 0;
        for (const auto& [pid, name] : ProcessesUnder(preview.front())) {
            QFile command(QString("/proc/%1/cmdline").arg(pid));
            if (!command.open(QIODevice::ReadOnly) ||
                !command.readAll().contains("--type=renderer"))
                continue;
            ++renderers;
            QCOMPARE(detail::ReadField("/proc/" + std::to_string(pid) + "/status", "Seccomp:"),
                     geteuid() == 0 ? 0L : 2L);
        }
        QVERIFY(renderers > 0);
        // Form2 as a screen reader finds it, in the preview program's tree on the bus.
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start("/usr/bin/python3",
                     {qEnvironmentVariable("TAGPAD_SOURCE_DIR") + "/tests/ui/at_client.py",
                      QString::number(preview.front())});
        QVERIFY(client.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
        const QByteArray heard = client.readAllStandardOutput();
        QVERIFY2(heard.contains(R"({"role": "frame", "name": "Form2")") &&
                     heard.contains(R"("showing")"),
                 heard.constData());
    }

    // Where a bus the preview needs is at an abstract address only, which no network of its own
    // reaches, the preview shares the machine's network, and still shows its page.
    void previewSharesNetworkWhereBusIsAbstract() {
        qputenv("AT_SPI_BUS_ADDRESS", "unix:abstract=/tmp/tagpad-test-no-bus");
        Program run = Start();
        qunsetenv("AT_SPI_BUS_ADDRESS");
        QVERIFY(run.pid);
        QVERIFY(Open(run, Page("green.html", ColourPage(Qt::green))));
        QVERIFY(Preview(run));
        QVERIFY2(Shows(Qt::green), "the preview doesn't show its page");
        const std::vector<pid_t> preview = Named(run.pid, "tagpad-preview");
        QVERIFY2(preview.size() == 1, "no preview process");
        QCOMPARE(NetworkOf(std::to_string(preview.front())), NetworkOf("self"));
    }

    // A page that fills memory, under a limit the program runs in: a memory control group of
    // its own (as root), or the resident-set limit it was started with. Only the preview's
    // processes end; the unsaved document is saved whole afterwards, and the next preview
    // shows its page.
    void memoryHungryPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("limit");
        for (const char* page : {"storage", "webgl"})
            for (const char* limit : {"cgroup", "ulimit"})
                QTest::addRow("%s, %s", page, limit) << page << limit;
    }
    void memoryHungryPage() {
        QFETCH(QString, page);
        QFETCH(QString, limit);
        if (limit == "cgroup" && !MakeControlGroup())
            QSKIP("no memory control group can be made here (as root only)");
        // WebGL as on a desktop's GPU: the engine would refuse it the display's software GL.
        Program run = Start(limit, page == "webgl" ? "--ignore-gpu-blocklist" : "");
        QVERIFY(run.pid);
        const std::string content = page == "storage" ? StoragePage() : WebGlPage();
        QVERIFY(Open(run, Page(page + ".html", content)));
        const QString marker = QStringLiteral("typed-but-not-saved");
        QVERIFY(TypeIntoEditor(run, marker));
        QVERIFY(Preview(run));
        // Until the preview's processes are ended for their memory (or the program is), with a
        // safety of the test's own: the whole tree past twice the limit is ended and fails.
        std::optional<pid_t> preview;
        QElapsedTimer waited;
        waited.start();
        bool over = false;
        while (waited.elapsed() < 90000 && Alive(run.pid)) {
            const std::vector<pid_t> now = Named(run.pid, "tagpad-preview");
            if (!preview && !now.empty())
                preview = now.front();
            if (preview && !Alive(*preview))
                break;
            if (MeasureProcessTree(run.pid).ownKb > 2 * kLimitKb) {
                over = true;
                break;
            }
            QTest::qWait(100);
        }
        QVERIFY2(Alive(run.pid), "the program ended: its unsaved document is lost");
        QVERIFY2(!over, "the page's memory grew past twice the limit");
        QVERIFY2(preview && !Alive(*preview), "the preview's processes were not ended");
        // Ended by the program for its memory, before the kernel had to kill anything.
        if (limit == "cgroup")
            QCOMPARE(KernelKills(), 0);
        // The document as it was, saved through the real dialog.
        const QString saved = dir_.filePath(page + "-" + limit + "-saved.html");
        QVERIFY(Save(run, saved));
        const QByteArray written = testsupport::ReadFile(saved);
        QVERIFY2(written.startsWith(QByteArray::fromStdString(content) + marker.toUtf8()),
                 written.left(200).constData());
        // The next preview.
        QVERIFY(Open(run, Page("blue.html", ColourPage(Qt::blue))));
        QVERIFY(Preview(run));
        QVERIFY2(Shows(Qt::blue), "the next preview doesn't show its page");
    }

    // A window of the page is up, its colour chooser or a dialog of its script, opened by the
    // user's click on the page: the main window takes typing and "Сохранить" opens its dialog
    // meanwhile. (A file chooser is refused without being shown.)
    void pageWindowLeavesEditor_data() {
        QTest::addColumn<QString>("control");
        // Unseen, so that the page's own colour shows where the user clicks.
        QTest::newRow("colour chooser")
            << "<input type=color style=\"" + kWholeView + ";opacity:0\">";
        QTest::newRow("prompt") << "<div style=\"" + kWholeView +
                                       "\" onclick=\"prompt('Your name?')\"></div>";
    }
    void pageWindowLeavesEditor() {
        QFETCH(QString, control);
        Program run = Start();
        QVERIFY(run.pid);
        const std::string content =
            "<!DOCTYPE html><html><body style=\"margin:0;background:#ff00ff\">" +
            control.toStdString() + "</body></html>";
        QVERIFY(Open(run, Page("window.html", content)));
        QVERIFY(Preview(run));
        QVERIFY2(Shows(QColor("#ff00ff")), "the preview doesn't show its page");
        const std::vector<pid_t> preview = Named(run.pid, "tagpad-preview");
        const pid_t shower = preview.empty() ? run.pid : preview.front();
        const int before = int(WindowsOf(shower).size());
        // The user clicks the page (its control fills the view), and the window opens.
        QTest::qWait(1000);
        const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
        Xdo({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())});
        Xdo({"click", "1"});
        QVERIFY2(QTest::qWaitFor([&] { return int(WindowsOf(shower).size()) > before; }, 15000),
                 "the page's window didn't open");
        const QString marker = QStringLiteral("typed-while-the-page-asks");
        QVERIFY(TypeIntoEditor(run, marker));
        const QString saved = dir_.filePath(QString("window-saved-%1.html").arg(++saves_));
        QVERIFY2(Save(run, saved), "\"Сохранить\" opened no dialog while the page's window was up");
        QVERIFY(testsupport::ReadFile(saved).contains(marker.toUtf8()));
        // The page's window is still up, where it was.
        QCOMPARE(int(WindowsOf(shower).size()), before + 1);
    }

    // A page whose style sheet is a FIFO, which no one writes: closing the main window ends
    // the program within 2 s, and nothing it started is left.
    void fifoPageLetsProgramEnd() {
        Program run = Start();
        QVERIFY(run.pid);
        const QString fifo = dir_.filePath("fifo.css");
        QFile::remove(fifo);
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString page =
            Page("fifo.html",
                 "<!DOCTYPE html><html><head><link rel=stylesheet href=\"fifo.css\"></head>"
                 "<body><img src=\"fifo.css\">a page waiting on a FIFO</body></html>");
        QVERIFY(Open(run, page));
        QVERIFY(Preview(run));
        QTest::qWait(2000);
        QVERIFY(Activate(run));
        QElapsedTimer closing;
        closing.start();
        Xdo({"key", "--clearmodifiers", "alt+F4"});
        int status = 0;
        bool ended = false;
        while (closing.elapsed() < 10000 && !ended) {
            ended = waitpid(run.pid, &status, WNOHANG) == run.pid;
            if (!ended)
                QTest::qWait(20);
        }
        const qint64 took = closing.elapsed();
        QVERIFY2(ended, "the program didn't end");
        programPid_ = 0;
        QVERIFY2(took < 2000, qPrintable(QString("the program took %1 ms to end").arg(took)));
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // What it started is gone with it (or going: a killed process may need a moment).
        QVERIFY2(QTest::qWaitFor([] { return Reap(), ProcessesUnder(getpid()).size() == 1; }, 500),
                 "processes of the program were left");
    }

private:
    static constexpr long kLimitKb = 1536 * 1024;
    static inline const QString kWholeView =
        QStringLiteral("position:fixed;left:0;top:0;width:100vw;height:100vh");

    static void Reap() {
        while (waitpid(-1, nullptr, WNOHANG) > 0)
            ;
    }

    QString Page(const QString& name, const std::string& content) {
        const QString path = dir_.filePath(name);
        testsupport::Write(path.toStdString(), content);
        return path;
    }

    static QByteArray Maps(pid_t pid) {
        QFile maps(QString("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }

    // A memory control group of the test's own under the one it runs in, limited to kLimitKb.
    bool MakeControlGroup() {
        if (geteuid() != 0)
            return false;
        QFile self("/proc/self/cgroup");
        if (!self.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : self.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() == 3 && parts[1] == "memory") {
                group_ = QString("/sys/fs/cgroup/memory%1/tagpad-test-%2")
                             .arg(QString::fromUtf8(parts[2]) == "/" ? QString()
                                                                     : QString::fromUtf8(parts[2]))
                             .arg(getpid());
                QDir().mkdir(group_);
                QFile limit(group_ + "/memory.limit_in_bytes");
                return limit.open(QIODevice::WriteOnly) &&
                       limit.write(QByteArray::number(qint64(kLimitKb) * 1024)) > 0;
            }
        }
        return false;
    }

    // The kernel's kills in the control group for want of memory.
    int KernelKills() const {
        QFile control(group_ + "/memory.oom_control");
        if (!control.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : control.readAll().split('\n'))
            if (line.startsWith("oom_kill "))
                return line.mid(9).toInt();
        return -1;
    }

    // The program started in the test's folder, in the control group or with the resident-set
    // limit of `limit` and with the engine's flags `engineFlags`, once its main window is on
    // the screen.
    Program Start(const QString& limit = QString(), const QByteArray& engineFlags = {}) {
        Program run;
        if (!engineFlags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags);
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const QByteArray file = QFile::encodeName(program_);
        const QByteArray folder = QFile::encodeName(dir_.path());
        const QByteArray procs = QFile::encodeName(group_ + "/cgroup.procs");
        const bool inGroup = limit == "cgroup";
        const bool resident = limit == "ulimit";
        const pid_t pid = fork();
        if (pid == 0) {
            if (inGroup) {
                const int fd = open(procs.constData(), O_WRONLY);
                if (fd < 0 || write(fd, "0", 1) != 1)
                    _exit(126);
                close(fd);
            }
            if (resident) {
                const rlimit rss{rlim_t(kLimitKb) * 1024, rlim_t(kLimitKb) * 1024};
                setrlimit(RLIMIT_RSS, &rss);
            }
            if (chdir(folder.constData()) != 0)
                _exit(126);
            execl(file.constData(), "tagpad", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return run;
        programPid_ = pid;
        for (int i = 0; i < 300 && run.window.isEmpty(); ++i) {
            const QStringList windows = WindowsOf(pid);
            if (!windows.isEmpty())
                run.window = windows.front();
            else
                QTest::qWait(100);
        }
        if (run.window.isEmpty())
            return run;
        QTest::qWait(500);
        run.origin = ClientOrigin(run.window);
        run.pid = pid;
        return run;
    }

    void EndAll() {
        if (programPid_ > 0) {
            kill(programPid_, SIGKILL);
            waitpid(programPid_, nullptr, 0);
            programPid_ = 0;
        }
        // Whatever it left, which came back to the test.
        for (const auto& [pid, name] : ProcessesUnder(getpid()))
            if (pid != getpid() && name != "xdotool" && name != "xwininfo")
                kill(pid, SIGKILL);
        [[maybe_unused]] const bool ended =
            QTest::qWaitFor([] { return Reap(), ProcessesUnder(getpid()).size() == 1; }, 5000);
        if (!group_.isEmpty()) {
            QDir().rmdir(group_);
            group_.clear();
        }
    }

    // Brings the main window to the front as a desktop's task bar does.
    bool Activate(const Program& run) {
        bool ok = false;
        Xdo({"windowactivate", "--sync", run.window}, &ok);
        QTest::qWait(200);
        return ok;
    }

    // A click of the real mouse on a control of the main window, by its design.
    bool Click(const Program& run, const char* control) {
        for (const framework::TControlDesign& design : form1::kControls)
            if (std::string_view(design.name) == control) {
                const QPoint at = run.origin + QPoint(design.left + design.width / 2,
                                                      design.top + design.height / 2);
                bool moved = false, clicked = false;
                Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())},
                    &moved);
                Xdo({"click", "1"}, &clicked);
                return moved && clicked;
            }
        return false;
    }

    // The program's dialog: a window of its own besides the main window, once it shows.
    std::optional<QString> DialogOf(const Program& run) {
        std::optional<QString> dialog;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] {
                for (const QString& window : WindowsOf(run.pid))
                    if (window != run.window)
                        dialog = window;
                return dialog.has_value();
            },
            10000);
        return dialog;
    }

    // Answers a file dialog with `path`, typed into it.
    bool Answer(const Program& run, const QString& path) {
        const std::optional<QString> dialog = DialogOf(run);
        if (!dialog)
            return false;
        QTest::qWait(300);
        Xdo({"type", "--delay", "5", path});
        Xdo({"key", "Return"});
        return QTest::qWaitFor([&] { return WindowsOf(run.pid) == QStringList{run.window}; },
                               10000);
    }

    bool Open(const Program& run, const QString& path) {
        return Activate(run) && Click(run, "Button2") && Answer(run, path);
    }

    bool Save(const Program& run, const QString& path) {
        return Activate(run) && Click(run, "Button1") && Answer(run, path) &&
               QTest::qWaitFor([&] { return QFile::exists(path); }, 10000);
    }

    bool Preview(const Program& run) { return Activate(run) && Click(run, "Button4"); }

    // Typed at the end of the document.
    bool TypeIntoEditor(const Program& run, const QString& text) {
        if (!Activate(run) || !Click(run, "Memo1"))
            return false;
        bool ok = false;
        Xdo({"key", "ctrl+End"});
        Xdo({"type", "--delay", "5", text}, &ok);
        QTest::qWait(300);
        return ok;
    }

    static bool Shows(const QColor& colour) {
        return QTest::qWaitFor([&] { return ScreenCentreColour() == colour; }, 30000);
    }

    testsupport::TemporaryFolder dir_;
    QString program_;
    QString group_;
    pid_t programPid_ = 0;
    int saves_ = 0;
};

QTEST_MAIN(PreviewProcessTest)
#include "PreviewProcessTest.moc"
