// The built tag library, in both code pages, read the way the program reads it at start-up:
// every name has its template on the same line and its description file, and every file is
// CR LF text.
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "CodePage.h"
#include "Errors.h"
#include "Files.h"
#include "Strings.h"
#include "TagLibrary.h"
#include "TextBuffer.h"

using framework::AnsiCodePage;

// Runs a step of the program's own loading; its error fails the test with the error's message.
#define NO_ERROR_IN(step)                             \
    do {                                              \
        try {                                         \
            step;                                     \
        } catch (const framework::Exception& error) { \
            QFAIL(error.what());                      \
        }                                             \
    } while (false)

namespace {

namespace fs = std::filesystem;

// Elements that have no closing tag.
const std::set<std::string> kVoidElements = {"area",   "base",  "br",    "col",  "embed",
                                             "hr",     "img",   "input", "link", "meta",
                                             "source", "track", "wbr"};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every file of a built copy, by its path inside the copy.
std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), dir).native());
    return files;
}

}  // namespace

class LibraryConsistencyTest : public QObject {
    Q_OBJECT

private slots:
    void init() { startDirectory_ = framework::CurrentDirectory(); }
    void cleanup() {
        AnsiCodePage::SelectLocale();
        QCOMPARE(chdir(startDirectory_.c_str()), 0);
    }

    void everyTagHasItsTemplateAndDescription_data() { Copies(); }
    void everyTagHasItsTemplateAndDescription() {
        QFETCH(QString, dir);
        QFETCH(QString, codeset);
        AnsiCodePage::Select(codeset.toStdString());
        QCOMPARE(chdir(dir.toStdString().c_str()), 0);

        // Start-up's three steps, then a description lookup for every tag.
        framework::TStringList names, templates;
        NO_ERROR_IN(taglib::LoadTagNames(names));
        const std::string dataDirectory = taglib::DataDirectory(framework::CurrentDirectory());
        NO_ERROR_IN(taglib::LoadTemplates(dataDirectory, templates));

        // All of current HTML, about 110 elements: a short list means a truncated file.
        QVERIFY2(names.Count() >= 100, qPrintable(QString::number(names.Count())));
        QCOMPARE(templates.Count(), names.Count());

        std::set<std::string> seen;
        for (int i = 0; i < names.Count(); ++i) {
            const std::string name = names.Get(i);
            const QByteArray where = QByteArray::number(i + 1) + ": \"" + name.c_str() + "\"";
            QVERIFY2(!name.empty(), where);
            QVERIFY2(
                name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos,
                where + " is not a plain element name");
            QVERIFY2(seen.insert(name).second, where + " is listed twice");

            // The template: the element itself, its attributes, and a closing tag unless void.
            const std::string tmpl = taglib::TemplateAt(templates, i);
            QVERIFY2(StartsWith(tmpl, "<" + name + " ") || StartsWith(tmpl, "<" + name + ">"),
                     where + " has the template " + tmpl.c_str());
            if (kVoidElements.count(name))
                QVERIFY2(EndsWith(tmpl, ">") && tmpl.find("</") == std::string::npos,
                         where + " is void but its template is " + tmpl.c_str());
            else
                QVERIFY2(EndsWith(tmpl, "></" + name + ">"),
                         where + " has no closing tag in " + tmpl.c_str());

            // The description opens with its own tag, so it is not another tag's file.
            testsupport::TTextBuffer pane;
            NO_ERROR_IN(taglib::ShowDescription(names, i, dataDirectory, pane));
            QVERIFY2(StartsWith(pane.Text(), "<" + name + "> "),
                     where + " has a description about something else");
            QVERIFY2(pane.Count() > 3, where + " has a description of one or two lines");
        }

        // No description file is left over from a tag that is no longer listed.
        for (const std::string& file : FilesIn(dir.toStdString() + "/Data")) {
            QVERIFY2(EndsWith(file, ".txt"), file.c_str());
            QVERIFY2(seen.count(file.substr(0, file.size() - 4)),
                     ("Data/" + file + " belongs to no listed tag").c_str());
        }
    }

    void everyFileIsCrLfText_data() { Copies(); }
    void everyFileIsCrLfText() {
        QFETCH(QString, dir);
        const auto files = FilesIn(dir.toStdString());
        QVERIFY(files.size() > 2);
        for (const std::string& file : files) {
            std::string bytes;
            NO_ERROR_IN(bytes = framework::ReadFileBytes(dir.toStdString() + "/" + file));
            const QByteArray where = QByteArray(file.c_str());
            QVERIFY2(EndsWith(bytes, "\r\n"), where + " does not end with CR LF");
            QVERIFY2(!StartsWith(bytes, "\xEF\xBB\xBF"), where + " starts with a byte-order mark");
            QVERIFY2(bytes.find('\0') == std::string::npos, where + " holds a NUL byte");
            for (size_t at = 0; at < bytes.size(); ++at) {
                if (bytes[at] == '\r')
                    QVERIFY2(at + 1 < bytes.size() && bytes[at + 1] == '\n',
                             where + " has a lone CR at byte " + QByteArray::number(qint64(at)));
                if (bytes[at] == '\n')
                    QVERIFY2(at > 0 && bytes[at - 1] == '\r',
                             where + " has a lone LF at byte " + QByteArray::number(qint64(at)));
            }
        }
    }

    // The Windows-1251 copy holds the same files as the UTF-8 one, names and text converted.
    void windows1251CopyIsTheUtf8CopyConverted() {
        const std::string utf8Dir = TAGPAD_LIBRARY_DIR, cp1251Dir = TAGPAD_LIBRARY_CP1251_DIR;
        QVERIFY(fs::is_regular_file(cp1251Dir + "/\xD2\xE5\xE3\xE8.txt"));
        QVERIFY(fs::is_regular_file(cp1251Dir + "/\xD2\xE5\xE3.txt"));

        AnsiCodePage::Select("CP1251");
        const AnsiCodePage& cp1251 = AnsiCodePage::Current();
        const auto utf8Files = FilesIn(utf8Dir);
        std::set<std::string> expected;
        for (const std::string& file : utf8Files) {
            const std::string name = cp1251.FromUtf8(file);
            expected.insert(name);
            std::string converted, original;
            NO_ERROR_IN(converted = framework::ReadFileBytes(cp1251Dir + "/" + name));
            NO_ERROR_IN(original = framework::ReadFileBytes(utf8Dir + "/" + file));
            QVERIFY2(cp1251.ToUtf8(converted) == original, file.c_str());
        }
        QVERIFY(FilesIn(cp1251Dir) == expected);
    }

private:
    static void Copies() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("codeset");
        QTest::newRow("UTF-8") << TAGPAD_LIBRARY_DIR << "UTF-8";
        QTest::newRow("Windows-1251") << TAGPAD_LIBRARY_CP1251_DIR << "CP1251";
    }

    std::string startDirectory_;
};

QTEST_GUILESS_MAIN(LibraryConsistencyTest)
#include "LibraryConsistencyTest.moc"
