// Every template of the HTML library as the user inserts it, its attributes left empty: put into
// the page skeleton it passes the HTML validator, and no attribute that acts by its mere presence
// stands in the tag rather than in the comment after it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FileBytes.h"
#include "Files.h"
#include "TestFiles.h"

namespace {

// Attributes whose presence acts even with an empty value, with the element they act on ("*"
// for any): the boolean ones, and those whose empty value means something of its own.
const std::set<std::pair<std::string, std::string>> kActingAttributes = {
    {"*", "allowfullscreen"},
    {"*", "alpha"},
    {"*", "async"},
    {"*", "autofocus"},
    {"*", "autoplay"},
    {"*", "checked"},
    {"*", "controls"},
    {"*", "crossorigin"},
    {"*", "default"},
    {"*", "defer"},
    {"*", "dirname"},
    {"*", "disabled"},
    {"*", "download"},
    {"*", "form"},
    {"*", "formaction"},
    {"*", "formenctype"},
    {"*", "formmethod"},
    {"*", "formnovalidate"},
    {"*", "formtarget"},
    {"*", "hidden"},
    {"*", "inert"},
    {"*", "ismap"},
    {"*", "itemscope"},
    {"*", "loop"},
    {"*", "multiple"},
    {"*", "muted"},
    {"*", "nomodule"},
    {"*", "novalidate"},
    {"*", "open"},
    {"*", "pattern"},
    {"*", "playsinline"},
    {"*", "readonly"},
    {"*", "required"},
    {"*", "reversed"},
    {"*", "sandbox"},
    {"*", "selected"},
    {"*", "srcdoc"},
    {"*", "preload"},
    {"*", "shadowrootclonable"},
    {"*", "shadowrootdelegatesfocus"},
    {"*", "shadowrootserializable"},
    {"audio", "src"},
    {"video", "src"},
    {"script", "src"},
    {"label", "for"},
    {"option", "value"},
    {"progress", "value"},
    {"source", "type"},
    {"track", "kind"},
};

// Where an element may stand and what it needs inside, to be tried as the user would use it.
struct Context {
    std::string around;  // the template's place marked by %
    std::string inside;  // put between the template's tags
};
const std::map<std::string, Context> kContexts = {
    {"li", {"<ul>%</ul>", ""}},
    {"dt", {"<dl>%<dd>d</dd></dl>", ""}},
    {"dd", {"<dl><dt>t</dt>%</dl>", ""}},
    {"figcaption", {"<figure>%</figure>", ""}},
    {"rt", {"<ruby>r%</ruby>", ""}},
    {"rp", {"<ruby>r%<rt>t</rt></ruby>", ""}},
    {"source", {"<picture>%<img src=\"\" alt=\"\"></picture>", ""}},
    {"track", {"<video>%</video>", ""}},
    {"area", {"<map name=\"m\">%</map>", ""}},
    {"caption", {"<table>%</table>", ""}},
    {"colgroup", {"<table>%</table>", ""}},
    {"col", {"<table><colgroup>%</colgroup></table>", ""}},
    {"thead", {"<table>%</table>", ""}},
    {"tbody", {"<table>%</table>", ""}},
    {"tfoot", {"<table>%</table>", ""}},
    {"tr", {"<table>%</table>", ""}},
    {"th", {"<table><tr>%</tr></table>", ""}},
    {"td", {"<table><tr>%</tr></table>", ""}},
    {"optgroup", {"<select>%</select>", ""}},
    {"option", {"<select>%</select>", "o"}},
    {"legend", {"<fieldset>%</fieldset>", ""}},
    {"summary", {"<details>%</details>", ""}},
    {"details", {"%", "<summary>s</summary>"}},
    {"picture", {"%", "<img src=\"\" alt=\"\">"}},
    {"hgroup", {"%", "<h1>h</h1>"}},
    {"title", {"%", "t"}},
};
const std::set<std::string> kHeadElements = {"base", "link", "meta", "style", "title"};

std::vector<std::string> Lines(const std::string& file) {
    const std::string bytes = testsupport::ReadFileBytes(file);
    std::vector<std::string> lines;
    for (size_t from = 0, end; from < bytes.size(); from = end + 2) {
        end = bytes.find("\r\n", from);
        lines.push_back(bytes.substr(from, end - from));
    }
    return lines;
}

bool Replace(std::string& text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return false;
    text.replace(at, what.size(), with);
    return true;
}

// The template without its comment of attributes to move in.
std::string TagPart(const std::string& tmpl) {
    static const QRegularExpression comment(QStringLiteral("<!--[a-z\\- ]*-->$"));
    return QString::fromStdString(tmpl).remove(comment).toStdString();
}

std::string ElementOf(const std::string& tmpl) {
    const size_t end = tmpl.find_first_of(" >");
    return tmpl.substr(1, end - 1);
}

struct Entry {
    std::string name, tmpl;
};

}  // namespace

class LibraryTemplatesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const std::string dir = TAGPAD_LIBRARY_DIR;
        const auto names = Lines(dir + "/Теги.txt");
        const auto templates = Lines(dir + "/Тег.txt");
        QCOMPARE(templates.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            entries_.push_back({names[i], templates[i]});
            if (templates[i].rfind("<!DOCTYPE html>", 0) == 0)
                skeleton_ = templates[i];
        }
        QVERIFY2(!skeleton_.empty(), "the library has no page skeleton");
    }

    void noActingAttributeOutsideTheComment() {
        static const QRegularExpression attribute(QStringLiteral(" ([a-z\\-]+)(=\"[^\"]*\")?"));
        static const QRegularExpression tag(QStringLiteral("<([a-z0-9]+)([^>]*)>"));
        for (const Entry& entry : entries_) {
            const QString tags = QString::fromStdString(TagPart(entry.tmpl));
            for (const auto& t : tag.globalMatch(tags)) {
                const std::string element = t.captured(1).toStdString();
                for (const auto& a : attribute.globalMatch(t.captured(2))) {
                    const std::string name = a.captured(1).toStdString();
                    const bool acts = kActingAttributes.count({"*", name}) ||
                                      kActingAttributes.count({element, name});
                    QVERIFY2(!acts, (entry.name + ": " + name + " acts in " + entry.tmpl).c_str());
                }
            }
        }
    }

    void everyTemplatePassesTheValidator() {
        testsupport::TemporaryFolder dir;
        QVERIFY(dir.isValid());
        std::map<QString, std::string> pages;  // file → entry
        for (size_t i = 0; i < entries_.size(); ++i) {
            const QString file = dir.filePath(QStringLiteral("%1.html").arg(i));
            const std::string page = PageWith(entries_[i]);
            QVERIFY2(!page.empty(), (entries_[i].name + " has no place in the skeleton").c_str());
            QVERIFY(testsupport::WriteFile(testsupport::Path(file), page));
            pages[file] = entries_[i].name + ": " + page;
        }
        // Values are left empty on purpose, for the user to fill in: the two rules of the
        // standard on values are off (an empty number, as in select's size="", is not one an
        // attribute allows; an area's alt="" is not the text a link needs), every other stays
        // on. (The standard has no attribute-empty-style.)
        const QString config = dir.filePath(QStringLiteral("htmlvalidate.json"));
        QVERIFY(
            testsupport::WriteFile(config, R"({"root": true, "extends": ["html-validate:standard"],
            "rules": {"attribute-allowed-values": "off", "area-alt": "off"}})"));

        QStringList arguments{QStringLiteral("--config"), config, QStringLiteral("--formatter"),
                              QStringLiteral("json")};
        for (const auto& [file, entry] : pages)
            arguments << file;
        QProcess validator;
        validator.start(QStringLiteral(TAGPAD_HTML_VALIDATE), arguments);
        QVERIFY2(validator.waitForFinished(120000), qPrintable(validator.errorString()));
        const QByteArray report = validator.readAllStandardOutput();
        const QByteArray errors = validator.readAllStandardError();

        QStringList faults;
        for (const QJsonValue result : QJsonDocument::fromJson(report).array()) {
            const QString file = result[QStringLiteral("filePath")].toString();
            for (const QJsonValue message : result[QStringLiteral("messages")].toArray())
                faults << QString::fromStdString(pages[file]) + QStringLiteral("\n    ") +
                              message[QStringLiteral("message")].toString() + QStringLiteral(" (") +
                              message[QStringLiteral("ruleId")].toString() + QStringLiteral(")");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        QVERIFY2(validator.exitCode() == 0, errors.constData());
    }

    // The validator does find a fault: the test would not pass on a tool that checks nothing.
    void theValidatorRejectsABadPage() {
        testsupport::TemporaryFolder dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("bad.html"));
        std::string page = skeleton_;
        QVERIFY(Replace(page, "</body>",
                        "<li></li><meta name=\"\" http-equiv=\"\" content=\"\"></body>"));
        QVERIFY(testsupport::WriteFile(testsupport::Path(file), page));
        QProcess validator;
        validator.start(QStringLiteral(TAGPAD_HTML_VALIDATE), {file});
        QVERIFY(validator.waitForFinished(60000));
        QCOMPARE(validator.exitCode(), 1);
        const QByteArray report = validator.readAllStandardOutput();
        QVERIFY2(report.contains("element-permitted-parent") ||
                     report.contains("element-required-ancestor"),
                 report.constData());
        QVERIFY2(report.contains("attribute-misuse"), report.constData());
    }

private:
    // The skeleton with the entry's template in its place, its attributes left empty; empty when
    // the skeleton lacks the place.
    std::string PageWith(const Entry& entry) const {
        if (entry.tmpl.rfind("<!DOCTYPE", 0) == 0)
            return entry.tmpl;
        std::string page = skeleton_;
        if (entry.tmpl.rfind("<!--", 0) == 0)
            return Replace(page, "</body>", entry.tmpl + "</body>") ? page : std::string();
        const std::string tags = TagPart(entry.tmpl);
        const std::string element = ElementOf(tags);
        if (element == "html" || element == "head" || element == "body") {
            // The template's own start tag takes the place of the skeleton's.
            const size_t start = page.find("<" + element);
            if (start == std::string::npos)
                return {};
            page.replace(start, page.find('>', start) - start + 1,
                         tags.substr(0, tags.find('>') + 1));
            return page;
        }
        const auto context = kContexts.find(element);
        std::string placed = entry.tmpl;
        if (context != kContexts.end()) {
            const std::string end = "</" + element + ">";
            if (!context->second.inside.empty() &&
                !Replace(placed, end, context->second.inside + end))
                return {};
            std::string around = context->second.around;
            Replace(around, "%", placed);
            placed = around;
        }
        // An element the skeleton has already takes the place of the skeleton's own.
        const bool placedIn = page.find(tags) != std::string::npos ? Replace(page, tags, placed)
                              : kHeadElements.count(element)
                                  ? Replace(page, "</head>", placed + "</head>")
                                  : Replace(page, "</body>", placed + "</body>");
        return placedIn ? page : std::string();
    }

    std::vector<Entry> entries_;
    std::string skeleton_;
};

QTEST_GUILESS_MAIN(LibraryTemplatesTest)
#include "LibraryTemplatesTest.moc"
