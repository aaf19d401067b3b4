// The open and save dialogs: modal over their window, no filter, no default suffix, no question
// before replacing, the open dialog's titles on the open dialog; a name comes back as typed, in
// a folder that exists or not, as bytes in the ANSI code page; cancel keeps the last name.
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

// Most tests run once for each dialog, chosen by the "kind" column, so both are held to the same
// rules. Every data row gets a new form, dialogs and folder from init(), and no name or directory
// carries over from the row before.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    // Keeps what Qt stores under its standard paths in test locations, away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        // The form comes first because both dialogs are built on a reference to it.
        form_ = std::make_unique<testsupport::PaneForm>();
        openDialog_ = std::make_unique<framework::TOpenDialog>(*form_);
        saveDialog_ = std::make_unique<framework::TSaveDialog>(*form_);
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        QVERIFY(folder_->isValid());
    }

    // The dialogs go before the form they refer to.
    void cleanup() {
        openDialog_.reset();
        saveDialog_.reset();
        form_.reset();
        folder_.reset();
        // The code page is shared by the whole process, so a row that chose Windows-1251 would
        // otherwise affect the tests after it.
        AnsiCodePage::SelectLocale();
    }

    void settings_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        // The expected titles go through Qt's own translation, so the test doesn't depend on the
        // language Qt runs in.
        QTest::newRow("open") << "open" << QFileDialog::tr("Open");
        QTest::newRow("save") << "save" << QFileDialog::tr("Save As");
    }
    void settings() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        // Set up before Execute(), which doesn't return until the dialog has been closed; no name
        // means cancel, hence the false result.
        FileDialogAnswer reply(std::nullopt);
        QVERIFY(!Execute(kind));
        QVERIFY(reply.answered());
        const testsupport::DialogSeen& seen = reply.seen();
        QCOMPARE(seen.title, title);
        if (kind == "open")
            QCOMPARE(seen.acceptLabel, QFileDialog::tr("&Open"));
        QVERIFY(seen.modal);
        QCOMPARE(seen.parent, form_->Widget());
        QVERIFY(seen.sizeGrip);
        QCOMPARE(seen.nameBox, QString());
        QVERIFY(seen.nameFilters.size() <= 1);  // at most Qt's own "All Files (*)"
        if (!seen.nameFilters.isEmpty())
            QVERIFY(seen.nameFilters.front().endsWith("(*)"));
        QCOMPARE(seen.defaultSuffix, QString());
        // Any name, existing or not, comes back; an existing file is replaced without a question.
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
        // AnyFile lets a name through that doesn't exist yet; ExistingFile would refuse it.
        QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
        QVERIFY(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
        QVERIFY(!seen.options.testFlag(QFileDialog::ReadOnly));
    }

    void nameComesBackAsTyped_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");  // in the temporary folder
        // Each of the five cases runs for both dialogs, which gives ten rows.
        for (const QString kind : {"open", "save"}) {
            const QByteArray row = kind.toUtf8() + ": ";
            QTest::newRow(row + "no extension") << kind << QByteArray("UTF-8") << "page"
                                                << "page";
            QTest::newRow(row + "an existing file")
                << kind << QByteArray("UTF-8") << "existing.html"
                << "existing.html";
            // The folder "missing" is never created: the dialog must hand the name back and leave
            // any failure to whoever uses it.
            QTest::newRow(row + "a folder that doesn't exist")
                << kind << QByteArray("UTF-8") << "missing/page.html"
                << "missing/page.html";
            QTest::newRow(row + "Cyrillic in UTF-8") << kind << QByteArray("UTF-8") << "страница"
                                                     << "страница";
            // The same letters take one byte each here and two in UTF-8: the eight letters of
            // "страница" are 8 bytes against 16.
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
        // Has to come before the first name is converted, since SetFileName() below already takes
        // bytes in the chosen code page.
        AnsiCodePage::Select(codeset.toStdString());
        QVERIFY(testsupport::WriteFile(folder_->filePath("existing.html"), "old"));
        // Gives the dialog a folder to start in, so the relative name typed next is resolved
        // against the temporary folder, and a name that the typed one must replace.
        Dialog(kind).SetFileName(framework::FromQString(folder_->filePath("first")));

        FileDialogAnswer reply(typed);
        QVERIFY(Execute(kind));
        QVERIFY(reply.answered());
        QCOMPARE(reply.seen().nameBox, QString("first"));
        // toStdString() gives UTF-8, which Ansi() turns into the code page in use, the form that
        // FileName() returns.
        QCOMPARE(Dialog(kind).FileName(), framework::Ansi(folder_->filePath(chosen).toStdString()));
        // Choosing a file doesn't touch it: the dialog only returns a name.
        QCOMPARE(testsupport::ReadFile(folder_->filePath("existing.html")), QByteArray("old"));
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
        const QString name =
            folderExists ? folder_->filePath("page.html") : folder_->filePath("missing/page.html");
        Dialog(kind).SetFileName(name.toStdString());
        FileDialogAnswer reply(std::nullopt);
        QVERIFY(!Execute(kind));
        QVERIFY(reply.answered());
        // The name box holds the name, relative to the folder shown when that doesn't exist.
        QCOMPARE(QDir(reply.seen().directory).filePath(reply.seen().nameBox), name);
        // Only for an existing folder is the split between folder and name box fixed; otherwise
        // just the two joined are checked, above.
        if (folderExists)
            QCOMPARE(reply.seen().nameBox, QString("page.html"));
        // The name is unchanged even though its folder may not exist.
        QCOMPARE(Dialog(kind).FileName(), name.toStdString());
    }

private:
    // Any kind other than "open" gives the save dialog, so a misspelt row would test that one.
    framework::TFileDialog& Dialog(const QString& kind) {
        if (kind == "open")
            return *openDialog_;
        return *saveDialog_;
    }
    bool Execute(const QString& kind) { return Dialog(kind).Execute(); }

    // Declared before the dialogs so that it is destroyed after them, should cleanup() not have
    // reset them.
    std::unique_ptr<testsupport::PaneForm> form_;
    std::unique_ptr<testsupport::TemporaryFolder> folder_;
    std::unique_ptr<framework::TOpenDialog> openDialog_;
    std::unique_ptr<framework::TSaveDialog> saveDialog_;
};

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
