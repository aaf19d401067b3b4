// The real program, started as a user starts it: from its entry to the exit code, in a folder
// with or without the tag library, from the build or as installed, with the browser engine
// there, missing or broken; the engine's libraries never load into the program: the preview
// program that it starts at the first preview runs them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "CodePage.h"
#include "TagLibraryFiles.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using namespace testsupport;

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Where the program runs from: "build" is the build's own program; "installed" a copy in
    // a bin folder with the engine's module and the preview program where an installation puts
    // them; "no module" and "broken module" the same without the module or with a file that is
    // no module; "no preview program" without the preview program.
    void run_data() {
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected");
        // Added to the environment, and what the program writes to the terminal: nothing (""),
        // a text among what it writes, or anything ("*").
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("log");
        QTest::newRow("without the library")
            << false << "close"
            << "build" << true << 0
            << QStringList{"box Tagpad | Cannot open file \"%1/" + TagNames() +
                               "\". No such file or directory. | 0",
                           "shown 0 | Label1 | 0 | 0 | 0"}
            << QStringList() << QString();
        QTest::newRow("with the library")
            << true << "close"
            << "build" << true << 0 << QStringList{"shown 2 | %1/ | 0 | 0 | 0"} << QStringList()
            << QString();
        QTest::newRow("closed while the preview is open")
            << true << "preview"
            << "build" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0", "preview 1 | 0 | 0 | 1"} << QStringList()
            << QString();
        QTest::newRow("installed, preview")
            << true << "preview"
            << "installed" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0", "preview 1 | 0 | 0 | 1"} << QStringList()
            << QString();
        QTest::newRow("browser engine's program missing")
            << true << "close"
            << "build" << false << 1
            << QStringList{
                   "box Application Error | Exception EOleError in module tagpad.\\n"
                   "Cannot find the browser engine's program "
                   "\"/nonexistent/QtWebEngineProcess\" | 0"}
            << QStringList() << QString();
        QTest::newRow("browser engine's module missing")
            << true << "close"
            << "no module" << true << 1
            << QStringList{
                   "box Application Error | Exception EOleError in module tagpad.\\n"
                   "Cannot find the browser engine's module \"%2\" | 0"}
            << QStringList() << QString();
        QTest::newRow("preview program missing")
            << true << "close"
            << "no preview program" << true << 1
            << QStringList{
                   "box Application Error | Exception EOleError in module tagpad.\\n"
                   "Cannot find the browser engine's program \"%3\" | 0"}
            << QStringList() << QString();
        QTest::newRow("browser engine's module broken")
            << true << "preview"
            << "broken module" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0",
                           "box Tagpad | OLE control activation failed. | 2",
                           "preview 1 | 0 | 0 | 0"}
            << QStringList() << QString();
        QTest::newRow("a page that logs, nothing asked")
            << true << "preview"
            << "build" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0", "preview 1 | 0 | 0 | 1"} << QStringList()
            << QString();
        QTest::newRow("its console asked for")
            << true << "preview"
            << "build" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0", "preview 1 | 0 | 0 | 1"}
            << QStringList{"QT_LOGGING_RULES=js=true"} << "js: the page says hello";
        QTest::newRow("the engine's log asked for")
            << true << "preview"
            << "build" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0", "preview 1 | 0 | 0 | 1"}
            << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--enable-logging=stderr --v=1"} << ":INFO:";
        QTest::newRow("no GL on the display")
            << true << "preview"
            << "build" << true << 0
            << QStringList{"shown 2 | %1/ | 0 | 0 | 0", "preview 1 | 0 | 0 | 1"}
            << QStringList{"QT_XCB_GL_INTEGRATION=none"} << "*";
    }

    void run() {
        QFETCH(bool, library);
        QFETCH(QString, action);
        QFETCH(QString, layout);
        QFETCH(bool, helper);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, environment);
        QFETCH(QString, log);
        const QString folder = dir_.filePath(QString("run%1").arg(++runs_));
        QVERIFY(QDir().mkpath(folder));
        if (library)
            QVERIFY(WriteTagLibrary(folder.toStdString(), {.names = "a\r\nb\r\n",
                                                           .templates = "<a></a>\r\n<b></b>\r\n"}));
        // Started under the program's own name, so that its title is the program's.
        QString program = folder + "/tagpad";
        const QString module = QDir::cleanPath(folder + "/bin/" + TAGPAD_ENGINE_FROM_PROGRAM + "/" +
                                               QFileInfo(TAGPAD_ENGINE_MODULE).fileName());
        const QString preview =
            QFileInfo(module).path() + "/" + QFileInfo(TAGPAD_PREVIEW_PROGRAM).fileName();
        if (layout == "build") {
            QVERIFY(QFile::link(TAGPAD_PROGRAM_PROBE, program));
        } else {
            program = folder + "/bin/tagpad";
            QVERIFY(QDir().mkpath(folder + "/bin"));
            QVERIFY(QFile::copy(TAGPAD_PROGRAM_PROBE, program));
            QVERIFY(QDir().mkpath(QFileInfo(module).path()));
            if (layout == "installed" || layout == "no preview program")
                QVERIFY(QFile::copy(TAGPAD_ENGINE_MODULE, module));
            else if (layout == "broken module")
                Write(module.toStdString(),
                      "\x7f"
                      "ELF, but no more of it");
            if (layout != "no preview program")
                QVERIFY(QFile::copy(TAGPAD_PREVIEW_PROGRAM, preview));
        }
        // A page that writes to its console, previewed as if opened.
        const QString page = folder + "/page.html";
        Write(page.toStdString(),
              "<html><body><script>console.log('the page says hello')</script>"
              "<img src=\"missing.png\"></body></html>");
        QProcess run;
        run.setWorkingDirectory(folder);
        QProcessEnvironment started = QProcessEnvironment::systemEnvironment();
        started.insert("TAGPAD_PROBE_ACTION", action);
        started.insert("TAGPAD_PROBE_PAGE", page);
        started.insert("XDG_RUNTIME_DIR", dir_.path());  // else Qt warns of its absence
        started.remove("QT_LOGGING_RULES");
        started.remove("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!helper)
            started.insert("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        for (const QString& variable : environment)
            started.insert(variable.section('=', 0, 0), variable.section('=', 1));
        run.setProcessEnvironment(started);
        run.start(program, {});
        QVERIFY(run.waitForFinished(120000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);

        QStringList said = QString::fromUtf8(run.readAllStandardOutput()).split('\n');
        said.removeAll(QString());
        QStringList wanted;
        for (const QString& line : expected)
            wanted
                << QString(line).replace("%1", folder).replace("%2", module).replace("%3", preview);
        QCOMPARE(said, wanted);
        QCOMPARE(run.exitCode(), exitCode);
        const QString written = QString::fromUtf8(run.readAllStandardError());
        if (log.isEmpty())
            QCOMPARE(written, QString());
        else if (log != "*")
            QVERIFY2(written.contains(log), qPrintable(written));
    }

private:
    static QString TagNames() { return QString::fromUtf8("Теги.txt"); }

    testsupport::TemporaryFolder dir_;
    int runs_ = 0;
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
