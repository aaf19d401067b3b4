// The open and save dialogs: modal over their window, no filter, no default suffix, no question
// before replacing, an open dialog for opening and a save dialog for saving; the first time in
// the user's documents folder, later at the dialog's own last name, or without one in the
// folder last confirmed in either dialog; a name comes back as typed, in a folder that exists
// or not, as bytes in the ANSI code page; cancel keeps the last name.
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include "AnsiQt.h"
#include "CodePage.h"
#include "Dialogs.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using framework::AnsiCodePage;
using testsupport::FileDialogAnswer;

class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Qt fixes the folder of its settings files at their first use, and the file dialogs
        // write theirs at exit: in the test mode's folder, not in a user folder of a test that
        // is gone by then.
        QSettings(QSettings::UserScope, "QtProject").sync();
        QVERIFY(testsupport::AskedPlatformThemeLoaded());
    }

    void init() {
        window_ = std::make_unique<testsupport::PaneWithDialogs>();
        QVERIFY(window_->folder.isValid());
    }

    void cleanup() {
        window_.reset();
        AnsiCodePage::SelectLocale();
    }

    void settings_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("acceptLabel");
        QTest::addColumn<int>("acceptMode");
        QTest::newRow("open") << "open" << QFileDialog::tr("Open") << QFileDialog::tr("&Open")
                              << int(QFileDialog::AcceptOpen);
        QTest::newRow("save") << "save" << QFileDialog::tr("Save As") << QFileDialog::tr("&Save")
                              << int(QFileDialog::AcceptSave);
    }
    void settings() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, acceptLabel);
        QFETCH(int, acceptMode);
        FileDialogAnswer reply(std::nullopt);
        QVERIFY(!Execute(kind));
        QVERIFY(reply.answered());
        const testsupport::DialogSeen& seen = reply.seen();
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.acceptLabel, acceptLabel);
        QVERIFY(seen.modal);
        QCOMPARE(seen.parent, window_->form.Widget());
        QVERIFY(seen.sizeGrip);
        QCOMPARE(seen.nameBox, QString());
        QVERIFY(seen.nameFilters.size() <= 1);  // at most Qt's own "All Files (*)"
        if (!seen.nameFilters.isEmpty())
            QVERIFY(seen.nameFilters.front().endsWith("(*)"));
        QCOMPARE(seen.defaultSuffix, QString());
        // Any name, existing or not, comes back; an existing file is replaced without a question.
        QCOMPARE(int(seen.acceptMode), acceptMode);
        QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
        QVERIFY(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
        QVERIFY(!seen.options.testFlag(QFileDialog::ReadOnly));
    }

    void nameComesBackAsTyped_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");  // in the temporary folder
        for (const QString kind : {"open", "save"}) {
            const QByteArray row = kind.toUtf8() + ": ";
            QTest::newRow(row + "no extension") << kind << QByteArray("UTF-8") << "page"
                                                << "page";
            QTest::newRow(row + "an existing file")
                << kind << QByteArray("UTF-8") << "existing.html"
                << "existing.html";
            QTest::newRow(row + "a folder that doesn't exist")
                << kind << QByteArray("UTF-8") << "missing/page.html"
                << "missing/page.html";
            QTest::newRow(row + "Cyrillic in UTF-8") << kind << QByteArray("UTF-8") << "страница"
                                                     << "страница";
            QTest::newRow(row + "Cyrillic in Windows-1251")
                << kind << QByteArray("CP1251") << "страница.htm"
                << "страница.htm";
        }
    }
    void nameComesBackAsTyped() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, codeset);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        AnsiCodePage::Select(codeset.toStdString());
        QVERIFY(testsupport::WriteFile(window_->folder.filePath("existing.html"), "old"));
        Dialog(kind).SetFileName(framework::FromQString(window_->folder.filePath("first")));

        FileDialogAnswer reply(typed);
        QVERIFY(Execute(kind));
        QVERIFY(reply.answered());
        QCOMPARE(reply.seen().nameBox, QString("first"));
        QCOMPARE(Dialog(kind).FileName(),
                 framework::Ansi(window_->folder.filePath(chosen).toStdString()));
        QCOMPARE(testsupport::ReadFile(window_->folder.filePath("existing.html")),
                 QByteArray("old"));
    }

    void cancelKeepsTheName_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("open, existing folder") << "open" << true;
        QTest::newRow("open, missing folder") << "open" << false;
        QTest::newRow("save, existing folder") << "save" << true;
        QTest::newRow("save, missing folder") << "save" << false;
    }
    void cancelKeepsTheName() {
        QFETCH(QString, kind);
        QFETCH(bool, folderExists);
        const QString name = folderExists ? window_->folder.filePath("page.html")
                                          : window_->folder.filePath("missing/page.html");
        Dialog(kind).SetFileName(name.toStdString());
        FileDialogAnswer reply(std::nullopt);
        QVERIFY(!Execute(kind));
        QVERIFY(reply.answered());
        // The name box holds the name, relative to the folder shown when that doesn't exist.
        QCOMPARE(QDir(reply.seen().directory).filePath(reply.seen().nameBox), name);
        if (folderExists)
            QCOMPARE(reply.seen().nameBox, QString("page.html"));
        QCOMPARE(Dialog(kind).FileName(), name.toStdString());
    }

    // Where a dialog starts with no name of its own, as the user's folders are set up: the
    // documents folder that the user's folder settings name, else the home folder.
    void startsInTheDocumentsFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("documentsSetting");  // relative to the home folder
        QTest::addColumn<bool>("documentsExists");
        QTest::addColumn<QString>("expected");
        for (const QString kind : {"open", "save"}) {
            const QByteArray row = kind.toUtf8() + ": ";
            QTest::newRow(row + "named documents folder")
                << kind << QString::fromUtf8("Документы") << true
                << QString::fromUtf8("home/Документы");
            QTest::newRow(row + "named folder missing") << kind << "Papers" << false << "home";
            QTest::newRow(row + "no setting, no Documents") << kind << QString() << false << "home";
            QTest::newRow(row + "no setting, Documents")
                << kind << QString() << true << "home/Documents";
        }
    }
    void startsInTheDocumentsFolder() {
        QFETCH(QString, kind);
        QFETCH(QString, documentsSetting);
        QFETCH(bool, documentsExists);
        QFETCH(QString, expected);
        UserFolders folders(window_->folder);
        if (!documentsSetting.isEmpty())
            QVERIFY(testsupport::WriteFile(
                window_->folder.filePath("config/user-dirs.dirs"),
                "XDG_DOCUMENTS_DIR=\"$HOME/" + documentsSetting.toUtf8() + "\"\n"));
        if (documentsExists)
            QVERIFY(QDir(window_->folder.filePath("home"))
                        .mkpath(documentsSetting.isEmpty() ? "Documents" : documentsSetting));

        FileDialogAnswer reply(std::nullopt);
        QVERIFY(!Execute(kind));
        QVERIFY(reply.answered());
        QCOMPARE(reply.seen().directory, window_->folder.filePath(expected));
        QCOMPARE(reply.seen().nameBox, QString());
        QVERIFY(Dialog(kind).FileName().empty());
    }

    // A dialog without a name of its own starts in the folder of the name last confirmed in
    // either dialog in this run, as the system's dialogs do: a cancel moves nothing, a dialog
    // with a name starts at it, and a confirmed folder that is gone gives the documents folder.
    void emptyNameStartsWhereTheLastNameWasConfirmed_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open confirmed") << "open";
        QTest::newRow("save confirmed") << "save";
    }
    void emptyNameStartsWhereTheLastNameWasConfirmed() {
        QFETCH(QString, kind);
        const QString other = kind == "open" ? "save" : "open";
        UserFolders folders(window_->folder);
        QVERIFY(QDir(window_->folder.filePath("home")).mkpath("Documents"));
        QVERIFY(QDir(window_->folder.path()).mkpath("pages"));
        QVERIFY(QDir(window_->folder.path()).mkpath("old"));
        const QString documents = window_->folder.filePath("home/Documents");
        const QString pages = window_->folder.filePath("pages");
        {
            FileDialogAnswer reply(pages + "/new.html");
            QVERIFY(Execute(kind));
            QVERIFY(reply.answered());
        }
        QCOMPARE(Dialog(kind).FileName(), framework::FromQString(pages + "/new.html"));
        {
            FileDialogAnswer reply(std::nullopt);
            QVERIFY(!Execute(other));
            QVERIFY(reply.answered());
            QCOMPARE(reply.seen().directory, pages);
            QCOMPARE(reply.seen().nameBox, QString());
        }
        // A dialog with a name starts at it; cancelled there, it leaves the last folder alone.
        Dialog(kind).SetFileName(framework::FromQString(window_->folder.filePath("old/a.html")));
        {
            FileDialogAnswer reply(std::nullopt);
            QVERIFY(!Execute(kind));
            QVERIFY(reply.answered());
            QCOMPARE(reply.seen().directory, window_->folder.filePath("old"));
            QCOMPARE(reply.seen().nameBox, QString("a.html"));
        }
        {
            FileDialogAnswer reply(std::nullopt);
            QVERIFY(!Execute(other));
            QVERIFY(reply.answered());
            QCOMPARE(reply.seen().directory, pages);
        }
        QVERIFY(QDir(pages).removeRecursively());
        FileDialogAnswer reply(std::nullopt);
        QVERIFY(!Execute(other));
        QVERIFY(reply.answered());
        QCOMPARE(reply.seen().directory, documents);
        QVERIFY(Dialog(other).FileName().empty());
    }

private:
    // The user's home and folder settings in `dir` ("home", "config"), as a desktop session
    // sets them, while it lives: the settings are read, not the test mode's stand-ins.
    class UserFolders {
    public:
        explicit UserFolders(const testsupport::TemporaryFolder& dir)
            : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
            QDir(dir.path()).mkpath("home");
            QDir(dir.path()).mkpath("config");
            qputenv("HOME", dir.filePath("home").toUtf8());
            qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
            QStandardPaths::setTestModeEnabled(false);
        }
        ~UserFolders() {
            QStandardPaths::setTestModeEnabled(true);
            Restore("HOME", home_);
            Restore("XDG_CONFIG_HOME", config_);
        }

    private:
        static void Restore(const char* name, const QByteArray& value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        QByteArray home_, config_;
    };

    framework::TFileDialog& Dialog(const QString& kind) {
        if (kind == "open")
            return window_->openDialog;
        return window_->saveDialog;
    }
    bool Execute(const QString& kind) { return Dialog(kind).Execute(); }

    std::unique_ptr<testsupport::PaneWithDialogs> window_;
};

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
