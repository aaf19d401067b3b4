// The preview window and its browser on real pages, on a real X server: what the screen
// shows, and where the window is.
#include <sys/stat.h>

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include "CodePage.h"
#include "FrameTestSupport.h"
#include "PreviewWindowFixture.h"
#include "TestWindows.h"

using namespace preview_test;
using frame_test::WorkArea;

namespace {

// Pages start out in kBefore (blue) and are rewritten in kAfter (orange). Both differ from the
// white of the blank page, so old, new and empty content can't be mistaken for one another.
const QColor kBefore(0x1e, 0x90, 0xff);
const QColor kAfter(0xff, 0x8c, 0x00);
const QColor kWhite(Qt::white);

}  // namespace

// Drives one preview window through the fixture: a test writes pages of a single flat colour,
// previews them and checks that the colour shows. The window is made once and shared by all tests
// and data rows, so the page, geometry and visibility left by one carry over to the next. Each
// test therefore sets up what it relies on, under file or folder names that don't clash with the
// others' in the shared pages folder.
class PreviewWindowTest : public QObject, private PreviewWindowFixture {
    Q_OBJECT

private slots:
    // If Make() fails, Qt Test runs none of the test functions, so they can use View() and Form()
    // without checking.
    void initTestCase() { QVERIFY(Make()); }
    // Runs after every data row, failed ones too. fileNames() selects a code page and can return
    // early from a QVERIFY, so restoring it there could be skipped and leak into later tests.
    void cleanup() { framework::AnsiCodePage::SelectLocale(); }
    void cleanupTestCase() { Drop(); }

    // Whatever bytes the folder's and the file's names hold, in either code page.
    void fileNames_data() {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QColor>("colour");
        // Each row has a colour of its own, so the page left in the window by the row before can't
        // pass for this one's.
        QTest::newRow("plain") << QByteArray("UTF-8") << "plain"
                               << "page.html" << QColor(1, 2, 3);
        QTest::newRow("spaces") << QByteArray("UTF-8") << "my site"
                                << "my page.html" << QColor(10, 20, 30);
        // These characters have a meaning in URLs. Taken as a URL unescaped, the path would end at
        // the # in the folder's name, and %41 would be read as A.
        QTest::newRow("#, % and ?") << QByteArray("UTF-8") << "a#b"
                                    << "c%41?d#top.html" << QColor(40, 50, 60);
        QTest::newRow("Cyrillic") << QByteArray("UTF-8") << "Сайт"
                                  << "Страница.html" << QColor(70, 80, 90);
        QTest::newRow("all at once") << QByteArray("UTF-8") << "мой #1 сайт"
                                     << "стр %20 ?.htm" << QColor(100, 110, 120);
        QTest::newRow("Cyrillic in Windows-1251") << QByteArray("CP1251") << "Сайт #2"
                                                  << "Страница 100%.html" << QColor(130, 140, 150);
    }
    void fileNames() {
        QFETCH(QByteArray, codePage);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QColor, colour);
        // Comes before the names are converted by framework::Ansi below, so that they are made in
        // the row's code page.
        framework::AnsiCodePage::Select(codePage.toStdString());
        const std::string folderPath = Root() + framework::Ansi(folder.toStdString());
        // mkdir fails on a folder that exists, so every row needs a folder name that no other row
        // uses.
        QVERIFY(mkdir(folderPath.c_str(), 0755) == 0);
        const std::string path = folderPath + "/" + framework::Ansi(file.toStdString());
        QVERIFY(WriteFile(path, ColourPage(colour)));
        QVERIFY(Preview(path));
        PREVIEW_VERIFY_SHOWS(View(), colour);
    }

    // A page's style sheets and images are found beside it, and a second preview shows what
    // changed on disk since the first, never a kept copy.
    void resourcesResolveAndChangesShow_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("changed");
        QTest::newRow("the page itself") << "own.html"
                                         << "own.html"
                                         << "own.html";
        QTest::newRow("its style sheet") << "styled.html"
                                         << "styled.html"
                                         << "parts/look.css";
        QTest::newRow("its image") << "pictured.html"
                                   << "pictured.html"
                                   << "parts/look.png";
        // Two pages share one style sheet. The second page is new to the browser but the sheet is
        // not, so a sheet kept from the first page would still show kBefore.
        QTest::newRow("the style sheet of the page before") << "styled.html"
                                                            << "styled too.html"
                                                            << "parts/look.css";
    }
    void resourcesResolveAndChangesShow() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, changed);
        // The row's name keeps the rows' files apart, for example "its image #site/". The # also
        // puts the relative links to a test: they must resolve beside the page in spite of it.
        const std::string site = Root() + QTest::currentDataTag() + " #site/";
        QVERIFY(mkdir(site.c_str(), 0755) == 0);
        QVERIFY(mkdir((site + "parts").c_str(), 0755) == 0);
        const std::string styled =
            "<html><head><link rel=stylesheet href=\"parts/look.css\"></head><body></body></html>";
        QVERIFY(WriteFile(site + "own.html", ColourPage(kBefore)));
        QVERIFY(WriteFile(site + "styled.html", styled));
        QVERIFY(WriteFile(site + "styled too.html", styled));
        // The image is stretched over the whole view, so its colour is what shows wherever the
        // view is looked at.
        QVERIFY(WriteFile(site + "pictured.html",
                          "<html><body style=\"margin:0\"><img src=\"parts/look.png\" "
                          "style=\"position:fixed;width:100%;height:100%\"></body></html>"));
        QVERIFY(WriteFile(site + "parts/look.css", ColourStyle(kBefore)));
        QVERIFY(WriteFile(site + "parts/look.png", ColourPng(kBefore)));

        QVERIFY(Preview(site + first.toStdString()));
        PREVIEW_VERIFY_SHOWS(View(), kBefore);

        const std::string changedPath = site + changed.toStdString();
        // The kind of content follows the extension, and whatever is neither .html nor .css is
        // written as a PNG.
        const std::string newContent = changed.endsWith(".html")  ? ColourPage(kAfter)
                                       : changed.endsWith(".css") ? ColourStyle(kAfter)
                                                                  : ColourPng(kAfter);
        // Written only once kBefore has been seen. Any earlier, the first load could pick up the
        // new content and the second preview would prove nothing.
        QVERIFY(WriteFile(changedPath, newContent));
        QVERIFY(Preview(site + second.toStdString()));
        PREVIEW_VERIFY_SHOWS(View(), kAfter);
    }

    void emptyAddressShowsBlankPage() {
        const std::string path = Root() + "before blank.html";
        QVERIFY(WriteFile(path, ColourPage(kBefore)));
        // A coloured page comes first, so that the white below must come from the blank page and
        // not from a window that never showed anything.
        QVERIFY(Preview(path));
        PREVIEW_VERIFY_SHOWS(View(), kBefore);
        QVERIFY(Preview(""));
        QCOMPARE(UrlOf(View()), QUrl("about:blank"));
        PREVIEW_VERIFY_SHOWS(View(), kWhite);
    }

    // What can't be loaded shows a page of the program's that names the file, titled with its
    // path (tests/framework/browser reads its text).
    void missingFileShowsItsPath() {
        const std::string path = Root() + "never written.html";
        // Only the end of the load is required, not its success. The address must remain the
        // missing file's, although the page shown is the program's own.
        const PageLoad load = Show(path);
        QVERIFY(load.ended);
        QCOMPARE(UrlOf(View()), QUrl::fromLocalFile(QString::fromStdString(path)));
        QTRY_COMPARE(View()->property("title").toString(), QString::fromStdString(path));
    }

    void coversWorkAreaAndSnapsBack_data() {
        QTest::addColumn<QRect>("elsewhere");
        // Size and position are changed separately and then together, so a window that restores
        // only one of them fails a row.
        QTest::newRow("resized") << QRect(WorkArea().topLeft(), QSize(347, 240));
        QTest::newRow("moved") << WorkArea().translated(60, 40);
        QTest::newRow("resized and moved") << QRect(200, 150, 400, 300);
    }
    void coversWorkAreaAndSnapsBack() {
        QFETCH(QRect, elsewhere);
        Form().ShowAndActivate();
        // Waits for the first placement. If it were still under way when the window is moved
        // below, its late arrival could pass for snapping back.
        QTRY_COMPARE(Window()->frameGeometry(), WorkArea());
        Window()->setGeometry(elsewhere);
        QVERIFY(testsupport::HandlePendingEvents());
        QTRY_COMPARE(Window()->frameGeometry(), WorkArea());
        QCOMPARE(View()->geometry(), Window()->rect());  // the browser fills the window
    }

    // Closing only hides the window; the next preview shows the same window with its page,
    // covering the work area again.
    void closeHidesAndPreviewShowsAgain() {
        const std::string path = Root() + "kept.html";
        QVERIFY(WriteFile(path, ColourPage(kBefore)));
        QVERIFY(Preview(path));
        PREVIEW_VERIFY_SHOWS(View(), kBefore);
        QWidget* const window = Window();
        QVERIFY(window->close());
        QVERIFY(!Form().Visible());
        window->setGeometry(100, 100, 347, 240);  // hidden: left where it is put
        // Handles what the move set off, so that a snap back would have happened before the single
        // comparison below. It also leaves the window off the work area, which gives the later
        // check something to prove.
        QVERIFY(testsupport::HandlePendingEvents());
        QCOMPARE(window->geometry(), QRect(100, 100, 347, 240));

        Form().ShowAndActivate();
        QCOMPARE(Window(), window);
        QTRY_COMPARE(window->frameGeometry(), WorkArea());
        PREVIEW_VERIFY_SHOWS(View(), kBefore);  // the page stayed, not loaded again
    }

    // Each preview brings the window above the program's other windows, visible or not.
    void previewRaises_data() {
        QTest::addColumn<bool>("hiddenBefore");
        QTest::newRow("hidden before") << true;
        QTest::newRow("already visible") << false;
    }
    void previewRaises() {
        QFETCH(bool, hiddenBefore);
        const std::string path = Root() + "raised.html";
        QVERIFY(WriteFile(path, ColourPage(kBefore)));
        QVERIFY(Preview(path));
        PREVIEW_VERIFY_SHOWS(View(), kBefore);
        if (hiddenBefore)
            Form().Hide();

        QWidget cover;
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::red);
        cover.setPalette(palette);
        cover.setAutoFillBackground(true);
        // Centres the cover on the view in screen coordinates: with the view's centre at (512,
        // 384), the 200 by 200 square starts at (412, 284).
        cover.setGeometry(
            QRect(QPoint(), QSize(200, 200))
                .translated(View()->mapToGlobal(View()->rect().center()) - QPoint(100, 100)));
        cover.show();
        cover.raise();
        // Proves that the cover really is on top. Without this, the last check would pass even if
        // nothing had been raised.
        PREVIEW_VERIFY_SHOWS(View(), QColor(Qt::red));

        Form().ShowAndActivate();
        PREVIEW_VERIFY_SHOWS(View(), kBefore);
    }

private:
    // Ends with a slash, so callers append a name directly.
    std::string Root() const { return PagesFolder().toStdString() + "/"; }
    // Reached through the browser view, as the top-level widget that holds it.
    QWidget* Window() const { return View()->window(); }
};

int main(int argc, char** argv) {
    return RunOnBrowserEngine<PreviewWindowTest>(argc, argv);
}

#include "PreviewWindowTest.moc"
