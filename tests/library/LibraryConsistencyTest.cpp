// The built tag libraries, HTML and CSS, in both code pages, read the way the program reads them
// at start-up: every name has its template on the same line and its description file, and
// every file is CR LF text.
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "CodePage.h"
#include "Errors.h"
#include "FileBytes.h"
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

bool OnlyOf(const std::string& text, const char* characters) {
    return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}

// What is wrong with an HTML entry, or nothing. An entry is an element ("input"), one form of it
// ("meta charset"), or, named in words, a page-level one: the skeleton or the comment. An
// element's template is the element itself, its attributes, and a closing tag unless void; the
// attributes that act by their mere presence follow in a comment, by name. The description
// opens with its own tag, so it is not another tag's file.
std::string HtmlEntryFault(const std::string& name, std::string tmpl,
                           const std::string& description) {
    const char* const kPlain = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string heading = description.substr(0, description.find("\r\n"));
    if (StartsWith(tmpl, "<!")) {
        if (name.empty() || name.find_first_of(kPlain) != std::string::npos)
            return "has a template of no element but an element's name";
        if (!StartsWith(heading, tmpl.substr(0, 4)))
            return "has a description about something else";
        return "";
    }
    const std::string element = name.substr(0, name.find(' '));
    const std::string form = name.size() > element.size() ? name.substr(element.size() + 1) : "";
    if (!OnlyOf(element, kPlain))
        return "is not a plain element name";
    if (!form.empty() && !OnlyOf(form, "abcdefghijklmnopqrstuvwxyz-"))
        return "names the element's form with other than an attribute's name";
    const size_t comment = tmpl.find("<!--");
    if (comment != std::string::npos) {
        const std::string words = tmpl.substr(comment);
        if (!StartsWith(words, "<!-- ") || !EndsWith(words, " -->") ||
            !OnlyOf(words.substr(5, words.size() - 9), "abcdefghijklmnopqrstuvwxyz- "))
            return "has a comment of other than attribute names: " + tmpl;
        tmpl.erase(comment);
    }
    if (!StartsWith(tmpl, "<" + element + " ") && !StartsWith(tmpl, "<" + element + ">"))
        return "has the template " + tmpl;
    if (!form.empty() && tmpl.find(form) == std::string::npos)
        return "has a template without its " + form;
    if (kVoidElements.count(element)) {
        if (!EndsWith(tmpl, ">") || tmpl.find("</") != std::string::npos)
            return "is void but its template is " + tmpl;
    } else if (!EndsWith(tmpl, "></" + element + ">")) {
        return "has no closing tag in " + tmpl;
    }
    const bool aboutIt = form.empty() ? StartsWith(heading, "<" + name + "> ")
                                      : StartsWith(heading, "<" + element + " ") &&
                                            heading.find(form) < heading.find('>');
    if (!aboutIt)
        return "has a description about something else";
    return "";
}

// What is wrong with a CSS entry, or nothing. A property's template is the declaration with its
// value left out; an at-rule's starts with the at-rule; a media condition, such as
// "(min-width)", is an @media rule on it. The description opens with the entry's name.
std::string CssEntryFault(const std::string& name, const std::string& tmpl,
                          const std::string& description) {
    const char* const kIdentifier = "abcdefghijklmnopqrstuvwxyz0123456789-";
    if (StartsWith(name, "@")) {
        if (!OnlyOf(name.substr(1), "abcdefghijklmnopqrstuvwxyz0123456789- "))
            return "is not an at-rule";
        if (!StartsWith(tmpl, name + " "))
            return "has the template " + tmpl;
    } else if (StartsWith(name, "(")) {
        const std::string feature = name.substr(1, name.size() - 2);
        if (!EndsWith(name, ")") || !OnlyOf(feature, kIdentifier))
            return "is not a media condition";
        if (!StartsWith(tmpl, "@media ") || tmpl.find("(" + feature + ": ") == std::string::npos)
            return "has the template " + tmpl;
    } else {
        if (!OnlyOf(name, kIdentifier))
            return "is not a property name";
        if (tmpl != name + ": ;")
            return "has the template " + tmpl;
    }
    if (!StartsWith(description, name + " "))
        return "has a description about something else";
    return "";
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
        QFETCH(bool, css);
        AnsiCodePage::Select(codeset.toStdString());
        QCOMPARE(chdir(dir.toStdString().c_str()), 0);

        // Start-up's three steps, then a description lookup for every tag.
        framework::TStringList names, templates;
        NO_ERROR_IN(taglib::LoadTagNames(names));
        const std::string dataDirectory = taglib::DataDirectory(framework::CurrentDirectory());
        NO_ERROR_IN(taglib::LoadTemplates(dataDirectory, templates));

        // All of current HTML, about 110 elements, or the 150 and more properties and at-rules
        // a hand-writer uses: a short list means a truncated file.
        QVERIFY2(names.Count() >= (css ? 150 : 100), qPrintable(QString::number(names.Count())));
        QCOMPARE(templates.Count(), names.Count());

        std::set<std::string> seen;
        for (int i = 0; i < names.Count(); ++i) {
            const std::string name = names.Get(i);
            const QByteArray where = QByteArray::number(i + 1) + ": \"" + name.c_str() + "\"";
            QVERIFY2(seen.insert(name).second, where + " is listed twice");

            testsupport::TTextBuffer pane;
            NO_ERROR_IN(taglib::ShowDescription(names, i, dataDirectory, pane));
            const std::string tmpl = taglib::TemplateAt(templates, i);
            const std::string fault = css ? CssEntryFault(name, tmpl, pane.Text())
                                          : HtmlEntryFault(name, tmpl, pane.Text());
            QVERIFY2(fault.empty(), where + " " + fault.c_str());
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
            NO_ERROR_IN(bytes = testsupport::ReadFileBytes(dir.toStdString() + "/" + file));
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

    // The Windows-1251 copy holds the same files as the UTF-8 one, names and text converted,
    // but each declaration of the page's encoding names windows-1251 where the UTF-8 copy's
    // names utf-8: a page begun from it is saved in Windows-1251.
    void windows1251CopyIsTheUtf8CopyConverted_data() {
        QTest::addColumn<QString>("utf8Copy");
        QTest::addColumn<QString>("cp1251Copy");
        QTest::addColumn<int>("declarations");
        // The skeleton's and the meta charset template, and the examples in their descriptions.
        QTest::newRow("HTML") << TAGPAD_LIBRARY_DIR << TAGPAD_LIBRARY_CP1251_DIR << 6;
        QTest::newRow("CSS") << TAGPAD_CSS_LIBRARY_DIR << TAGPAD_CSS_LIBRARY_CP1251_DIR << 0;
    }
    void windows1251CopyIsTheUtf8CopyConverted() {
        QFETCH(QString, utf8Copy);
        QFETCH(QString, cp1251Copy);
        QFETCH(int, declarations);
        const std::string utf8Dir = utf8Copy.toStdString(), cp1251Dir = cp1251Copy.toStdString();
        QVERIFY(fs::is_regular_file(cp1251Dir + "/\xD2\xE5\xE3\xE8.txt"));
        QVERIFY(fs::is_regular_file(cp1251Dir + "/\xD2\xE5\xE3.txt"));

        // charset="utf-8", charset=utf-8 in a content attribute, @charset "utf-8".
        const QRegularExpression utf8Declaration("(charset\\s*=?\\s*[\"']?)utf-8",
                                                 QRegularExpression::CaseInsensitiveOption);
        AnsiCodePage::Select("CP1251");
        const AnsiCodePage& cp1251 = AnsiCodePage::Current();
        const auto utf8Files = FilesIn(utf8Dir);
        std::set<std::string> expected;
        int declared = 0;
        for (const std::string& file : utf8Files) {
            const std::string name = cp1251.FromUtf8(file);
            expected.insert(name);
            std::string converted, original;
            NO_ERROR_IN(converted = testsupport::ReadFileBytes(cp1251Dir + "/" + name));
            NO_ERROR_IN(original = testsupport::ReadFileBytes(utf8Dir + "/" + file));
            QString text = QString::fromStdString(original);
            declared += int(text.count(utf8Declaration));
            text.replace(utf8Declaration, QStringLiteral("\\1windows-1251"));
            QVERIFY2(QString::fromStdString(cp1251.ToUtf8(converted)) == text, file.c_str());
        }
        QVERIFY(FilesIn(cp1251Dir) == expected);
        QCOMPARE(declared, declarations);
    }

private:
    static void Copies() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("codeset");
        QTest::addColumn<bool>("css");
        QTest::newRow("HTML, UTF-8") << TAGPAD_LIBRARY_DIR << "UTF-8" << false;
        QTest::newRow("HTML, Windows-1251") << TAGPAD_LIBRARY_CP1251_DIR << "CP1251" << false;
        QTest::newRow("CSS, UTF-8") << TAGPAD_CSS_LIBRARY_DIR << "UTF-8" << true;
        QTest::newRow("CSS, Windows-1251") << TAGPAD_CSS_LIBRARY_CP1251_DIR << "CP1251" << true;
    }

    std::string startDirectory_;
};

QTEST_GUILESS_MAIN(LibraryConsistencyTest)
#include "LibraryConsistencyTest.moc"
