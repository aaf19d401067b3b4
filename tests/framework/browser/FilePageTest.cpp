// Pages read from the disk, in the real preview window: what they load, what their scripts
// can't read, and which files show as pages whatever their names.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

#include "CodePage.h"
#include "PreviewWindowFixture.h"

using namespace preview_test;

namespace {

const QColor kPage(0x12, 0x34, 0x56);

// A page that loads its own style sheet, image, script and frames, then tries every way a script
// has to read a local file; it writes what came of each into its title.
std::string ProbingPage() {
    QFile page(PROBING_PAGE);
    return page.open(QIODevice::ReadOnly) ? page.readAll().toStdString() : std::string();
}

}  // namespace

class FilePageTest : public QObject, private PreviewWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Make()); }
    void cleanupTestCase() { Drop(); }

    // The page's own files load; no script of it reads a local file, whichever way it tries. The
    // same for a page without an extension, which reaches the engine another way.
    void scriptsReadNoLocalFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("page.html") << "page.html";
        QTest::newRow("no extension") << "page";
    }
    void scriptsReadNoLocalFile() {
        QFETCH(QString, name);
        const std::string site = Folder(QTest::currentDataTag());
        QVERIFY(WriteFile(site + name.toStdString(), ProbingPage()));
        QVERIFY(WriteFile(site + "parts/look.css", ColourStyle(kPage)));
        QVERIFY(WriteFile(site + "parts/look.png", ColourPng(kPage)));
        QVERIFY(WriteFile(site + "parts/code.js", "window.codeRan = true;"));
        QVERIFY(WriteFile(site + "frame.html",
                          "<html><body>beside<script>parent.postMessage('posted', '*')"
                          "</script></body></html>"));
        QVERIFY(WriteFile(site + "secret.txt", "the user's secret"));

        QVERIFY(Preview(site + name.toStdString()));
        const QString expected =
            "css=rgb(18, 52, 86) | image=8 | script=ran | frame=posted | "
            "fetch passwd=blocked | fetch sibling=blocked | xhr passwd=blocked | "
            "xhr sibling=blocked | read frame=blocked | read passwd frame=blocked | "
            "read object=blocked";
        QTRY_COMPARE_WITH_TIMEOUT(View()->property("title").toString(), expected, 30000);
        PREVIEW_VERIFY_SHOWS(View(), kPage);
    }

    // A file whose name doesn't say what it is shows as a page, at its own address, with its
    // relative style sheet; a text file and an image show as the engine shows them.
    void untypedFilesShowAsPages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("no extension") << "index"
                                      << "styled" << kPage;
        QTest::newRow("unknown extension") << "page.draft1"
                                           << "styled" << kPage;
        QTest::newRow("text") << "notes.txt"
                              << "notes.txt" << QColor(Qt::white);
        QTest::newRow("image") << "picture.png"
                               << "picture.png (8\u00d78)" << QColor(0x65, 0x43, 0x21);
    }
    void untypedFilesShowAsPages() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QColor, colour);
        const std::string site = Folder(QTest::currentDataTag());
        QVERIFY(WriteFile(site + "parts/look.css", ColourStyle(kPage)));
        const std::string path = site + name.toStdString();
        QVERIFY(WriteFile(path, name.endsWith(".png")
                                    ? ColourPng(QColor(0x65, 0x43, 0x21))
                                    : "<html><head><title>styled</title><link rel=stylesheet "
                                      "href=\"parts/look.css\"></head><body></body></html>"));

        QVERIFY(Preview(path));
        QCOMPARE(UrlOf(View()), QUrl::fromLocalFile(QString::fromStdString(path)));
        QTRY_COMPARE_WITH_TIMEOUT(View()->property("title").toString(), title, 30000);
        PREVIEW_VERIFY_SHOWS(View(), colour);
    }

    // A page that names no character set reads in the program's code page, as the editor shows
    // it; a character set the page names still wins.
    void pageTextInTheCodePage_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("page");
        // "Привет" as title, and a sentence below it, as a page would have.
        const QString title = QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442");
        const QString text = title + QString::fromUtf8(
                                         ", \u043c\u0438\u0440! \u042d\u0442\u043e "
                                         "\u043d\u0430\u0448\u0430 "
                                         "\u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430.");
        const auto page = [&](const QByteArray& head, QStringEncoder encoder) {
            return head + "<title>" + QByteArray(encoder(title)) + "</title><p>" +
                   QByteArray(encoder(text));
        };
        QTest::newRow("UTF-8") << "UTF-8" << page("", QStringEncoder(QStringEncoder::Utf8));
        QTest::newRow("CP1251") << "CP1251" << page("", QStringEncoder("windows-1251"));
        QTest::newRow("CP1251, the page names UTF-8")
            << "CP1251" << page("<meta charset=utf-8>", QStringEncoder(QStringEncoder::Utf8));
    }
    void pageTextInTheCodePage() {
        QFETCH(QString, codePage);
        QFETCH(QByteArray, page);
        struct CodePageForTheRow {
            explicit CodePageForTheRow(const QString& name) {
                framework::AnsiCodePage::Select(name.toStdString());
            }
            ~CodePageForTheRow() { framework::AnsiCodePage::SelectLocale(); }
        } selected(codePage);
        const std::string path = Folder(QTest::currentDataTag()) + "page.html";
        QVERIFY(WriteFile(path, page.toStdString()));

        QVERIFY(Preview(path));
        QTRY_COMPARE_WITH_TIMEOUT(View()->property("title").toString(),
                                  QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442"), 30000);
    }

    // A file that can't be read shows a page that names it by its own path, as the user chose
    // it, with the cause: never the program's address for it.
    void unreadableFileNamesItsPath_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("directory");  // else a file that vanished
        QTest::addColumn<QString>("cause");
        const QString gone = QStringLiteral("No such file or directory");
        QTest::newRow("vanished page") << "UTF-8"
                                       << "page.html" << false << gone;
        QTest::newRow("vanished, no extension") << "UTF-8"
                                                << "index" << false << gone;
        QTest::newRow("vanished text file") << "UTF-8"
                                            << "notes.txt" << false << gone;
        QTest::newRow("a folder by a page's name")
            << "UTF-8"
            << "folder.html" << true << QStringLiteral("Is a directory");
        QTest::newRow("Cyrillic in UTF-8")
            << "UTF-8" << QString::fromUtf8("сад & <лес>.html") << false << gone;
        QTest::newRow("Cyrillic in Windows-1251")
            << "CP1251" << QString::fromUtf8("страница.html") << false << gone;
    }
    void unreadableFileNamesItsPath() {
        QFETCH(QString, codePage);
        QFETCH(QString, name);
        QFETCH(bool, directory);
        QFETCH(QString, cause);
        struct CodePageForTheRow {
            explicit CodePageForTheRow(const QString& name) {
                framework::AnsiCodePage::Select(name.toStdString());
            }
            ~CodePageForTheRow() { framework::AnsiCodePage::SelectLocale(); }
        } selected(codePage);
        const std::string folder = Folder(QTest::currentDataTag());
        QVERIFY(!folder.empty());
        const std::string path = folder + framework::Ansi(name.toStdString());
        QVERIFY(WriteFile(path, "<title>was here</title>"));
        QCOMPARE(unlink(path.c_str()), 0);
        if (directory)
            QCOMPARE(mkdir(path.c_str(), 0755), 0);

        Show(path);
        const QString shown = QString::fromStdString(folder) + name;
        const QString text = ShownText();
        QVERIFY2(text.contains(shown), qPrintable(text));
        QVERIFY2(text.contains(cause), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("tagpad-page:")), qPrintable(text));
    }

private:
    // A new folder with a "parts" folder in it, named after the row.
    std::string Folder(const char* tag) {
        const std::string folder =
            PagesFolder().toStdString() + "/" + tag + " #" + std::to_string(++folders_) + "/";
        return mkdir(folder.c_str(), 0755) == 0 && mkdir((folder + "parts").c_str(), 0755) == 0
                   ? folder
                   : std::string();
    }

    // The text of the page shown, as the user selects it all.
    QString ShownText() const {
        QWidget* keys = View()->focusProxy() ? View()->focusProxy() : View();
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        const auto selected = [this] { return View()->property("selectedText").toString(); };
        if (!QTest::qWaitFor([&] { return !selected().isEmpty(); }, 10000))
            return QString();
        return selected();
    }

    int folders_ = 0;
};

int main(int argc, char** argv) {
    return RunOnBrowserEngine<FilePageTest>(argc, argv);
}

#include "FilePageTest.moc"
