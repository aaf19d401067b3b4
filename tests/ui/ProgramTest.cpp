// The real program, started as a user starts it: from its entry to the exit code, in a folder
// with or without the tag library, with the browser engine there or missing.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "CodePage.h"
#include "TagLibrary.h"
#include "UiTestSupport.h"

using namespace ui_test;

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Started under the program's own name, so that its title is the program's.
        QVERIFY(QFile::link(TAGPAD_PROGRAM_PROBE, dir_.filePath("tagpad")));
    }

    void run_data() {
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("without the library")
            << false << "close" << true << 0
            << QStringList{"box Tagpad | Cannot open file \"%1/" + TagNames() +
                               "\". No such file or directory. | 0",
                           "shown 0 | Label1 | 0"};
        QTest::newRow("with the library")
            << true << "close" << true << 0 << QStringList{"shown 2 | %1/ | 0"};
        QTest::newRow("closed while the preview is open")
            << true << "preview" << true << 0 << QStringList{"shown 2 | %1/ | 0", "preview 1"};
        QTest::newRow("browser engine missing")
            << true << "close" << false << 1
            << QStringList{
                   "box Application Error | Exception EOleError in module tagpad.\\n"
                   "Cannot find the browser engine's program "
                   "\"/nonexistent/QtWebEngineProcess\" | 0"};
    }

    void run() {
        QFETCH(bool, library);
        QFETCH(QString, action);
        QFETCH(bool, engine);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        const QString folder = dir_.filePath(QString("run%1").arg(++runs_));
        QVERIFY(QDir().mkpath(folder));
        if (library) {
            const std::string base = folder.toStdString() + "/";
            WriteBytes(base + taglib::TagNamesFileName(), "a\r\nb\r\n");
            WriteBytes(base + taglib::TemplatesFileName(), "<a></a>\r\n<b></b>\r\n");
        }
        QProcess program;
        program.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TAGPAD_PROBE_ACTION", action);
        if (!engine)
            environment.insert("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        program.setProcessEnvironment(environment);
        program.start(dir_.filePath("tagpad"), {});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);

        QStringList said = QString::fromUtf8(program.readAllStandardOutput()).split('\n');
        said.removeAll(QString());
        QStringList wanted;
        for (const QString& line : expected)
            wanted << line.arg(folder);
        QCOMPARE(said, wanted);
        QCOMPARE(program.exitCode(), exitCode);
    }

private:
    static QString TagNames() { return QString::fromUtf8("Теги.txt"); }

    QTemporaryDir dir_;
    int runs_ = 0;
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
