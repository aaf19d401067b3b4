// The tag library on real folders: the start-up steps in both code pages, what a missing file
// leaves behind, the description lookup with the name exactly as listed, templates by line
// number, the data-directory rule, and description and list files that are pipes or devices.
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <memory>

#include "CodePage.h"
#include "Errors.h"
#include "Files.h"
#include "Strings.h"
#include "TagLibrary.h"
#include "TestFiles.h"
#include "TextBuffer.h"

using framework::AnsiCodePage;
using framework::TStringList;
using testsupport::Bytes;
using testsupport::TTextBuffer;

namespace {

// Raw bytes instead of readable literals, so the expectation doesn't pass through the code page
// conversion under test. They match the library only while UTF-8 is selected, which init() does
// before each test.
const QByteArray kNamesUtf8 = QByteArray::fromHex("D0A2D0B5D0B3D0B82E747874");
const QByteArray kTemplatesUtf8 = QByteArray::fromHex("D0A2D0B5D0B32E747874");

// Turns a list into a value that QCOMPARE can check in one go for length, order and content. Blank
// entries are kept, so a blank line in a list file shows up as an empty element.
ByteLines Entries(const TStringList& list) {
    ByteLines entries;
    for (int i = 0; i < list.Count(); ++i)
        entries << Bytes(list.Get(i));
    return entries;
}

// The exact text expected from an out-of-range index. The index is printed signed, so -1 gives
// "List index out of bounds (-1)".
std::string IndexMessage(int index) {
    return "List index out of bounds (" + std::to_string(index) + ")";
}

// The tail is the system's own wording for a missing file, which is why initTestCase() pins the
// message language. The path has to be the full one, even where the library was given no
// directory.
std::string OpenMessage(const std::string& path) {
    return "Cannot open file \"" + path + "\". No such file or directory";
}

}  // namespace

// Each test writes its files by relative name into the folder that init() entered, then calls the
// library either through the current directory or through dataDirectory_, which names the same
// place. Errors are checked in two ways: the exception's exact message, and that the list or pane
// passed in still holds what it held before the call.
class TagLibraryTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests. Under a translated locale the system's error text would differ
    // and the OpenMessage() comparisons would fail.
    void initTestCase() { std::setlocale(LC_MESSAGES, "C"); }
    // Qt Test calls this before every data row, not just every function, so a row that selects
    // another code page or changes directory doesn't affect the next. If the check here fails, the
    // test body is not run.
    void init() {
        AnsiCodePage::Select("UTF-8");
        folder_ = std::make_unique<testsupport::CurrentFolder>();
        QVERIFY(folder_->entered());
        // The trailing slash is part of the value: the tests append "Data/" or a file name
        // directly to it.
        dataDirectory_ = folder_->path() + "/";
    }
    // Also runs after a failed test, so neither the folder object nor a code page picked by a row
    // outlives its test.
    void cleanup() {
        folder_.reset();
        AnsiCodePage::SelectLocale();
    }

    // The two list files go by their names' bytes in the code page in use.
    void startUpStepsInBothCodePages_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("namesFile");
        QTest::addColumn<QByteArray>("templatesFile");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << kNamesUtf8 << kTemplatesUtf8;
        QTest::newRow("Windows-1251")
            << QByteArray("CP1251") << QByteArray::fromHex("D2E5E3E82E747874")
            << QByteArray::fromHex("D2E5E32E747874");
    }
    void startUpStepsInBothCodePages() {
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, namesFile);
        QFETCH(QByteArray, templatesFile);
        // Replaces the choice made by init(). It has to come before the library is asked for its
        // file names, because their bytes depend on the code page in use.
        AnsiCodePage::Select(Bytes(codeset));
        QCOMPARE(Bytes(taglib::TagNamesFileName()), namesFile);
        QCOMPARE(Bytes(taglib::TemplatesFileName()), templatesFile);
        // The last break ends a line and adds none, while the blank line before it counts: these
        // bytes give three entries, "b", "i" and "".
        testsupport::Write(Bytes(namesFile), "b\r\ni\r\n\r\n");
        testsupport::Write(Bytes(templatesFile), "<b></b>\r\n<i></i>\r\n<>");  // no final break

        TStringList names, templates;
        taglib::LoadTagNames(names);
        // LoadTagNames() takes no directory and reads from the current one; templates are read
        // from an explicit directory, so that is worked out here while the current directory is
        // still the start-up one.
        const std::string dataDirectory = taglib::DataDirectory(framework::CurrentDirectory());
        taglib::LoadTemplates(dataDirectory, templates);
        QCOMPARE(Entries(names), (ByteLines{"b", "i", ""}));
        QCOMPARE(dataDirectory, dataDirectory_);
        QCOMPARE(Entries(templates), (ByteLines{"<b></b>", "<i></i>", "<>"}));
    }

    // The failed open must throw before the list is touched, hence the entry placed in it
    // beforehand. QFAIL is reached only when nothing was thrown.
    void noTagNamesFile() {
        TStringList names;
        names.Add("untouched");
        try {
            taglib::LoadTagNames(names);
            QFAIL("no error");
        } catch (const framework::EFOpenError& error) {
            QCOMPARE(error.Message(), OpenMessage(dataDirectory_ + Bytes(kNamesUtf8)));
        }
        QCOMPARE(Entries(names), ByteLines{"untouched"});
    }

    // The two loads are independent: names read first stay loaded when the templates fail to open,
    // and the templates list keeps its old content.
    void noTemplatesFile() {
        testsupport::Write(Bytes(kNamesUtf8), "b\r\n");
        TStringList names, templates;
        templates.Add("untouched");
        taglib::LoadTagNames(names);
        try {
            taglib::LoadTemplates(dataDirectory_, templates);
            QFAIL("no error");
        } catch (const framework::EFOpenError& error) {
            QCOMPARE(error.Message(), OpenMessage(dataDirectory_ + Bytes(kTemplatesUtf8)));
        }
        QCOMPARE(Entries(names), ByteLines{"b"});
        QCOMPARE(Entries(templates), ByteLines{"untouched"});
    }

    // The names file lists the tags; Data holds one file; tag `selected` is shown.
    void showsTheDescription_data() {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QByteArray>("descriptionFile");  // inside Data
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("b\r\ni\r\n") << 1 << QByteArray("i.txt")
                               << QByteArray("Italic.\r\n") << QByteArray("Italic.\r\n");
        // The name goes into the path untrimmed: the entry " b " leads to "Data/ b .txt", spaces
        // included.
        QTest::newRow("spaces around the name kept")
            << QByteArray(" b \r\n") << 0 << QByteArray(" b .txt") << QByteArray("spaced")
            << QByteArray("spaced");
        QTest::newRow("case kept") << QByteArray("B\r\n") << 0 << QByteArray("B.txt")
                                   << QByteArray("upper") << QByteArray("upper");
        // Index 1 is the blank line between "b" and "i". It is a listed name like the others, and
        // its path is "Data/.txt".
        QTest::newRow("empty name") << QByteArray("b\r\n\r\ni") << 1 << QByteArray(".txt")
                                    << QByteArray("nameless") << QByteArray("nameless");
        QTest::newRow("Cyrillic name") << QByteArray("\xd0\xa2\xd0\xb5\xd0\xb3\r\n") << 0
                                       << QByteArray("\xd0\xa2\xd0\xb5\xd0\xb3.txt")
                                       << QByteArray("\xd0\x9e") << QByteArray("\xd0\x9e");
        QTest::newRow("duplicates share one file")
            << QByteArray("p\r\np\r\n") << 1 << QByteArray("p.txt") << QByteArray("para")
            << QByteArray("para");
        // Lone LF breaks reach the pane as CR LF, at the end of the text as well as inside it.
        QTest::newRow("LF-only description")
            << QByteArray("b") << 0 << QByteArray("b.txt") << QByteArray("one\ntwo\n")
            << QByteArray("one\r\ntwo\r\n");
        // The lengths are explicit because a plain literal would stop at the NUL. The input is 2 +
        // 1 + 4 + 1 + 5 = 13 bytes; its single LF becomes CR LF, making 14 shown.
        QTest::newRow("NUL in the description kept")
            << QByteArray("b") << 0 << QByteArray("b.txt") << QByteArray("be\0fore\nafter", 13)
            << QByteArray("be\0fore\r\nafter", 14);
        // An empty file is a successful load: it must clear the "previous" text rather than leave
        // it.
        QTest::newRow("empty description")
            << QByteArray("b") << 0 << QByteArray("b.txt") << QByteArray() << QByteArray();
    }
    void showsTheDescription() {
        QFETCH(QByteArray, names);
        QFETCH(int, selected);
        QFETCH(QByteArray, descriptionFile);
        QFETCH(QByteArray, description);
        QFETCH(QByteArray, shown);
        testsupport::Write(Bytes(kNamesUtf8), Bytes(names));
        testsupport::Write("Data/" + Bytes(descriptionFile), Bytes(description));
        TStringList tagNames;
        taglib::LoadTagNames(tagNames);
        // Checked apart from the loading below, so that a wrong path is told from a wrong text.
        QCOMPARE(taglib::DescriptionPath(dataDirectory_, tagNames.Get(selected)),
                 dataDirectory_ + "Data/" + Bytes(descriptionFile));

        // Starts with text in it, so a description that was appended instead of replacing the old
        // one would fail the comparison.
        TTextBuffer pane("previous");
        taglib::ShowDescription(tagNames, selected, dataDirectory_, pane);
        QCOMPARE(Bytes(pane.Text()), shown);
    }

    // Tag 1 is listed but has no file in Data, so the open fails after tag 0 was shown; the pane
    // must still hold tag 0's text.
    void missingDescriptionKeepsThePreviousOne() {
        testsupport::Write(Bytes(kNamesUtf8), "b\r\ni\r\n");
        testsupport::Write("Data/b.txt", "Bold.\r\n");
        TStringList names;
        taglib::LoadTagNames(names);
        TTextBuffer pane;
        taglib::ShowDescription(names, 0, dataDirectory_, pane);
        try {
            taglib::ShowDescription(names, 1, dataDirectory_, pane);
            QFAIL("no error");
        } catch (const framework::EFOpenError& error) {
            QCOMPARE(error.Message(), OpenMessage(dataDirectory_ + "Data/i.txt"));
        }
        QCOMPARE(pane.Text(), std::string("Bold.\r\n"));
    }

    // A description that is a pipe nobody writes to reads as empty at once; one that is an
    // endless device ends in the capacity error, the previous description staying.
    void descriptionFromAPipeOrADevice() {
        testsupport::Write(Bytes(kNamesUtf8), "b\r\ni\r\n");
        testsupport::Write("Data/b.txt", "Bold.\r\n");
        QCOMPARE(::mkfifo("Data/i.txt", 0600), 0);
        TStringList names;
        taglib::LoadTagNames(names);
        // The limit is 1,048,576 bytes. With the buffer's default of SIZE_MAX, the endless device
        // below would have no practical capacity to run into.
        TTextBuffer pane("previous", 1 << 20);
        taglib::ShowDescription(names, 1, dataDirectory_, pane);
        QCOMPARE(pane.Text(), std::string());

        // Puts a known, non-empty text in the pane, since the pipe left it empty and an empty pane
        // couldn't show that the failed load kept anything.
        taglib::ShowDescription(names, 0, dataDirectory_, pane);
        // The pipe must go first: symlink() fails when the name already exists.
        QCOMPARE(::unlink("Data/i.txt"), 0);
        QCOMPARE(::symlink("/dev/zero", "Data/i.txt"), 0);
        QVERIFY_THROWS_EXCEPTION(framework::EOutOfResources,
                                 taglib::ShowDescription(names, 1, dataDirectory_, pane));
        QCOMPARE(pane.Text(), std::string("Bold.\r\n"));
    }

    // The tag names and templates files as a pipe nobody writes to or as an endless run of NULs:
    // empty lists, at once.
    void listFilesFromAPipeOrADevice() {
        QCOMPARE(::mkfifo(Bytes(kNamesUtf8).c_str(), 0600), 0);
        QCOMPARE(::symlink("/dev/zero", Bytes(kTemplatesUtf8).c_str()), 0);
        TStringList names, templates;
        // The old entries show that these loads succeed and replace the content with nothing,
        // unlike a missing file, which throws and leaves the list as it was.
        names.Add("old");
        templates.Add("old");
        taglib::LoadTagNames(names);
        taglib::LoadTemplates(dataDirectory_, templates);
        QCOMPARE(names.Count(), 0);
        QCOMPARE(templates.Count(), 0);
    }

    void noSelectedTag_data() {
        QTest::addColumn<int>("selected");
        QTest::newRow("nothing selected") << -1;
        // Two names are listed, so 0 and 1 are valid and 2 is the first index beyond them.
        QTest::newRow("past the end") << 2;
    }
    // The index error must come before the pane is changed, so its text survives.
    void noSelectedTag() {
        QFETCH(int, selected);
        testsupport::Write(Bytes(kNamesUtf8), "b\r\ni\r\n");
        TStringList names;
        taglib::LoadTagNames(names);
        TTextBuffer pane("kept");
        try {
            taglib::ShowDescription(names, selected, dataDirectory_, pane);
            QFAIL("no error");
        } catch (const framework::EStringListError& error) {
            QCOMPARE(error.Message(), IndexMessage(selected));
        }
        QCOMPARE(pane.Text(), std::string("kept"));
    }

    // The library stays where start-up found it when the current directory moves on.
    void descriptionsStayInTheDataDirectory() {
        testsupport::Write(Bytes(kNamesUtf8), "b\r\n");
        testsupport::Write("Data/b.txt", "Bold.");
        // A decoy under the same relative path: a lookup that followed the current directory would
        // find it and show "Wrong." instead of failing to open.
        testsupport::Write("elsewhere/Data/b.txt", "Wrong.");
        TStringList names;
        taglib::LoadTagNames(names);
        // Taken before chdir(); afterwards the current directory would lead to the decoy.
        const std::string dataDirectory = taglib::DataDirectory(framework::CurrentDirectory());
        QCOMPARE(::chdir("elsewhere"), 0);
        TTextBuffer pane;
        taglib::ShowDescription(names, 0, dataDirectory, pane);
        QCOMPARE(pane.Text(), std::string("Bold."));
    }

    // The names file and the templates file, read at start-up, then template at(index).
    void templateByLineNumber_data() {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("templates");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("found");  // empty when the index is out of bounds
        QTest::newRow("first") << QByteArray("b\r\ni") << QByteArray("<b></b>\r\n<i></i>\r\n") << 0
                               << QByteArray("<b></b>");
        QTest::newRow("last without a break")
            << QByteArray("b\r\ni") << QByteArray("<b></b>\r\n<i></i>") << 1
            << QByteArray("<i></i>");
        QTest::newRow("LF-only templates")
            << QByteArray("b\r\ni") << QByteArray("<b></b>\n<i></i>\n") << 1
            << QByteArray("<i></i>");
        QTest::newRow("duplicate names keep their own")
            << QByteArray("p\r\np") << QByteArray("<p>one</p>\r\n<p>two</p>") << 1
            << QByteArray("<p>two</p>");
        // Index 2 is valid for the three names but not for the two templates, so the bounds error
        // has to come from the templates list.
        QTest::newRow("more names than templates")
            << QByteArray("b\r\ni\r\nu") << QByteArray("<b></b>\r\n<i></i>") << 2 << QByteArray();
        QTest::newRow("nothing selected")
            << QByteArray("b") << QByteArray("<b></b>") << -1 << QByteArray();
        // An empty file gives a list with no entries, not one empty entry, so even index 0 is out
        // of bounds.
        QTest::newRow("no templates") << QByteArray("b") << QByteArray() << 0 << QByteArray();
    }
    void templateByLineNumber() {
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, templates);
        QFETCH(int, index);
        QFETCH(QByteArray, found);
        testsupport::Write(Bytes(kNamesUtf8), Bytes(names));
        testsupport::Write(Bytes(kTemplatesUtf8), Bytes(templates));
        TStringList tagNames, tagTemplates;
        taglib::LoadTagNames(tagNames);
        taglib::LoadTemplates(dataDirectory_, tagTemplates);
        try {
            QCOMPARE(Bytes(taglib::TemplateAt(tagTemplates, index)), found);
            // Rows with an empty `found` expect an exception. Without this check, a call that
            // returned an empty string for a bad index would match `found` and pass.
            QVERIFY(!found.isEmpty());
        } catch (const framework::EStringListError& error) {
            // The reverse case: an exception is right only in rows that expect no template.
            QVERIFY(found.isEmpty());
            QCOMPARE(error.Message(), IndexMessage(index));
        }
        // Every listed tag has its description path, whatever the templates hold.
        for (int i = 0; i < tagNames.Count(); ++i) {
            QCOMPARE(taglib::DescriptionPath(dataDirectory_, tagNames.Get(i)),
                     dataDirectory_ + "Data/" + tagNames.Get(i) + ".txt");
        }
    }

    void dataDirectoryRule_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("dataDirectory");
        // The root already ends in a slash and must not get a second one; the other rows gain
        // exactly one.
        QTest::newRow("root") << QByteArray("/") << QByteArray("/");
        QTest::newRow("one level") << QByteArray("/home") << QByteArray("/home/");
        QTest::newRow("deeper") << QByteArray("/home/user/pages")
                                << QByteArray("/home/user/pages/");
        QTest::newRow("one-letter folder") << QByteArray("/a") << QByteArray("/a/");
        QTest::newRow("Cyrillic folder")
            << QByteArray("/\xd0\xa2\xd0\xb5\xd0\xb3") << QByteArray("/\xd0\xa2\xd0\xb5\xd0\xb3/");
    }
    void dataDirectoryRule() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, dataDirectory);
        QCOMPARE(Bytes(taglib::DataDirectory(Bytes(start))), dataDirectory);
    }

    // At the root the library's paths get one separator: "/Тег.txt", "/Data/b.txt".
    void libraryAtTheRoot() {
        const std::string root = taglib::DataDirectory("/");
        QCOMPARE(taglib::DescriptionPath(root, "b"), std::string("/Data/b.txt"));
        const std::string templatesPath = "/" + taglib::TemplatesFileName();
        // This test reads the machine's real root folder and writes nothing there. If such a file
        // exists, the load would not fail as expected, so the test is skipped.
        if (::access(templatesPath.c_str(), F_OK) == 0)
            QSKIP("the root holds a templates file");
        TStringList templates;
        try {
            taglib::LoadTemplates(root, templates);
            QFAIL("no error");
        } catch (const framework::EFOpenError& error) {
            QCOMPARE(error.Message(), OpenMessage(templatesPath));
        }
    }

private:
    std::unique_ptr<testsupport::CurrentFolder> folder_;
    // Path of the current test's folder with its trailing slash, set anew by init().
    std::string dataDirectory_;
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TagLibraryTest)
#include "TagLibraryTest.moc"
