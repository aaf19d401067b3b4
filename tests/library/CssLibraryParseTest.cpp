// The built CSS library read by the browser engine's own style sheet parser: every template,
// inserted as the user gets it, leaves the rules around it whole and sets nothing; a property's
// template filled in with the value of its description's example is a declaration the engine
// keeps; every description's example is kept whole and holds its entry.
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>
#include <optional>

#include "WebBrowser.h"

namespace {

// The checks, run in the page. Each returns what is wrong with an entry, or "".
const char* const kChecks = R"js(
// The rules the engine keeps of a style sheet's text.
function rulesOf(text) {
    const style = document.createElement('style');
    style.textContent = text;
    document.head.appendChild(style);
    const rules = Array.from(style.sheet.cssRules);
    style.remove();
    return rules;
}

// How many rules and statements a style sheet's text holds at its top level.
function topLevelCount(text) {
    let depth = 0, count = 0, quote = '';
    for (const c of text) {
        if (quote) {
            if (c === quote)
                quote = '';
        } else if (c === '"' || c === "'") {
            quote = c;
        } else if (c === '{') {
            if (depth++ === 0)
                ++count;
        } else if (c === '}') {
            --depth;
        } else if (c === ';' && depth === 0) {
            ++count;
        }
    }
    return count;
}

function exampleFault(example) {
    const rules = rulesOf(example);
    if (rules.length !== topLevelCount(example))
        return 'the engine keeps ' + rules.length + ' of the example\'s ' +
               topLevelCount(example) + ' rules: ' + example;
    return '';
}

function propertyFault(name, template, example) {
    // As inserted into a rule, between two declarations that can't be the property itself.
    let rules = rulesOf('.t { --before: 1; ' + template + ' --after: 2; }');
    if (rules.length !== 1 || rules[0].style.getPropertyValue('--before').trim() !== '1' ||
        rules[0].style.getPropertyValue('--after').trim() !== '2')
        return 'the template breaks the rule it is inserted in';
    if (rules[0].style.getPropertyValue(name) !== '')
        return 'the template sets a value as inserted';

    // Filled in with the value that the example gives the property.
    const used = new RegExp('(?:^|[\\s{;])' + name + '\\s*:\\s*([^;{}]+);').exec(example);
    if (!used)
        return 'the example does not set ' + name;
    const filled = template.replace(': ;', ': ' + used[1] + ';');
    rules = rulesOf('.t { ' + filled + ' }');
    if (rules.length !== 1 || rules[0].style.getPropertyValue(name) === '')
        return 'the engine drops the declaration ' + filled;
    return exampleFault(example);
}

function atRuleFault(name, template, example) {
    // As inserted at the end of a style sheet, before the rule that comes next.
    let rules = rulesOf(template + '\n.after { color: blue; }');
    const last = rules[rules.length - 1];
    if (!last || last.selectorText !== '.after' || last.style.color !== 'blue')
        return 'the template swallows the rule after it';

    const fault = exampleFault(example);
    if (fault)
        return fault;
    rules = rulesOf(example);
    const isEntry = name.startsWith('(')
        ? rule => rule instanceof CSSMediaRule &&
                  rule.media.mediaText.includes(name.slice(0, -1) + ':')
        : rule => rule.cssText.startsWith(name + ' ');
    if (!rules.some(isEntry))
        return 'the example holds no ' + name + ' that the engine keeps: ' + example;
    return '';
}

function entryFault(name, template, example) {
    return name.startsWith('@') || name.startsWith('(') ? atRuleFault(name, template, example)
                                                        : propertyFault(name, template, example);
}
)js";

// Splits on CR LF and gives an empty list when the file cannot be opened. The size check in
// entryParses_data stops on that for the names; for a description, ExampleOf turns it into an
// empty example, which entryParses reports.
QStringList LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    // The line end that closes the file leaves one empty piece after it: "a\r\nb\r\n" splits into
    // "a", "b" and "". Just that one goes, so blank lines elsewhere keep their place and the names
    // and templates stay matched by line number.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines after "Пример:" in a description: CSS as a user writes it.
QString ExampleOf(const QStringList& description) {
    // The search compares whole lines, so the heading counts only when it stands alone on its
    // line, and the first such line is taken.
    const qsizetype heading = description.indexOf(QString::fromUtf8("Пример:"));
    // A heading with nothing after it gives an empty text, the same as no heading at all.
    return heading < 0 ? QString() : description.mid(heading + 1).join('\n');
}

}  // namespace

class CssLibraryParseTest : public QObject {
    Q_OBJECT

private slots:
    // Defines the checks once as global functions of an empty page. Later calls to Evaluate find
    // them there, so the page must not be reloaded between rows.
    void initTestCase() {
        page_ = std::make_unique<QWebEnginePage>();
        // The spy has to be listening before setHtml starts the load, or the signal could be
        // missed.
        QSignalSpy loaded(page_.get(), &QWebEnginePage::loadFinished);
        page_->setHtml("<!DOCTYPE html><html><head></head><body></body></html>");
        QVERIFY(loaded.wait(30000));
        // The signal also arrives for a failed load; its argument tells which it was.
        QVERIFY(loaded.first().first().toBool());
        // A script's value is that of its last expression, so "function" shows that the whole text
        // of kChecks was parsed. A syntax error or a timeout gives an empty text here and ends the
        // run before any row.
        QCOMPARE(Evaluate(QString(kChecks) + "\ntypeof entryFault").toString(), "function");
    }
    // Frees the page while the QApplication in main still exists.
    void cleanupTestCase() { page_.reset(); }

    void entryParses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("example");
        const QString dir = TAGPAD_CSS_LIBRARY_DIR;
        const QStringList names = LinesOf(dir + QString::fromUtf8("/Теги.txt"));
        const QStringList templates = LinesOf(dir + QString::fromUtf8("/Тег.txt"));
        // An unreadable or cut-off list would otherwise make few rows or none, and the test would
        // pass with little checked.
        QVERIFY(names.size() >= 150);
        // Line i of one file belongs to line i of the other; the loop below indexes both with the
        // same i.
        QCOMPARE(templates.size(), names.size());
        // The entry's name is also its description's file name: "color" reads Data/color.txt.
        for (qsizetype i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i]))
                << names[i] << templates[i]
                << ExampleOf(LinesOf(dir + "/Data/" + names[i] + ".txt"));
    }
    void entryParses() {
        QFETCH(QString, name);
        QFETCH(QString, tmpl);
        QFETCH(QString, example);
        // A missing description file, a missing heading and an empty example all end up here as an
        // empty text.
        QVERIFY2(!example.isEmpty(), "the description has no example");
        const QVariant fault = FaultOf(name, tmpl, example);
        // An unanswered script gives an invalid QVariant, whose text is empty just like that of
        // "no fault". The type is therefore checked before the text.
        QVERIFY2(fault.userType() == QMetaType::QString, "the check did not run");
        QVERIFY2(fault.toString().isEmpty(), qPrintable(tmpl + ": " + fault.toString()));
    }

    // The checks themselves catch what they are there for.
    void checksCatchBadEntries_data() {
        // The last column is a fragment of the message expected, so each row shows that its own
        // check fired and not some other one.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("example");
        QTest::addColumn<QString>("fault");
        // Without the semicolon the rule reads "color:  --after: 2;", so --after becomes part of
        // the color's value and is no longer set.
        QTest::newRow("no semicolon") << "color"
                                      << "color: "
                                      << "p { color: red; }"
                                      << "breaks the rule";
        // Both neighbours survive here, but color reads back as "red" where a template must leave
        // it unset.
        QTest::newRow("a value as inserted") << "color"
                                             << "color: red;"
                                             << "p { color: red; }"
                                             << "sets a value";
        // The example does give colour a value, so the template is filled in as "colour: red;",
        // and the engine, knowing no such property, reads back nothing.
        QTest::newRow("unknown property") << "colour"
                                          << "colour: ;"
                                          << "p { colour: red; }"
                                          << "drops the declaration";
        QTest::newRow("example without it") << "color"
                                            << "color: ;"
                                            << "p { background: red; }"
                                            << "does not set";
        // The property itself passes. The fault lies in the example: topLevelCount finds two
        // blocks, while the engine drops "p::" and keeps one.
        QTest::newRow("bad selector") << "color"
                                      << "color: ;"
                                      << "p { color: red; }\np:: { color: red; }"
                                      << "keeps 1";
        // The block left open takes the .after rule inside it, so the last rule at the top level
        // is not .after.
        QTest::newRow("open block") << "@media"
                                    << "@media (max-width: ) {"
                                    << "@media print { }"
                                    << "swallows";
        // The engine drops the unknown rule with its block and .after survives, so the template
        // passes; the example then has one rule counted and none kept.
        QTest::newRow("unknown at-rule") << "@medias"
                                         << "@medias { }"
                                         << "@medias print { }"
                                         << "keeps 0";
        // The example is kept whole, one rule of one, but its text starts with "@page" and not
        // with "@media ".
        QTest::newRow("example of another at-rule") << "@media"
                                                    << "@media (max-width: ) { }"
                                                    << "@page { margin: 1cm; }"
                                                    << "holds no @media";
        // A name in brackets is looked for as "(max-widht:" in the media text of the rules kept,
        // and this row expects no rule to show it.
        QTest::newRow("unknown media feature") << "(max-widht)"
                                               << "@media (max-widht: ) { }"
                                               << "@media (max-widht: 600px) { }"
                                               << "holds no (max-widht)";
    }
    void checksCatchBadEntries() {
        QFETCH(QString, name);
        QFETCH(QString, tmpl);
        QFETCH(QString, example);
        QFETCH(QString, fault);
        const QString found = FaultOf(name, tmpl, example).toString();
        // No fault found and no answer both give an empty text, which contains none of the
        // fragments, so either fails the row.
        QVERIFY2(found.contains(fault), qPrintable(found));
    }

private:
    // What the checks find wrong with an entry: a text, empty if nothing.
    QVariant FaultOf(const QString& name, const QString& tmpl, const QString& example) {
        // JSON quotes and escapes the texts, so quotes, backslashes and line breaks in an example
        // cannot end the script's string early. The array is spread into the three parameters:
        // entryFault(...["color","color: ;","p { color: red; }"]).
        const QJsonArray arguments{name, tmpl, example};
        return Evaluate("entryFault(..." +
                        QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) +
                        ")");
    }

    // The value of a script run in the page, once the engine has answered.
    QVariant Evaluate(const QString& script) {
        // The callback holds its own share of the result, because it may still run after the wait
        // has given up and this function has returned. The optional tells "no answer yet" from an
        // answer that is itself an invalid value.
        auto result = std::make_shared<std::optional<QVariant>>();
        page_->runJavaScript(script, [result](const QVariant& value) { *result = value; });
        // The wait keeps the event loop running, which is what lets the answer arrive.
        if (!QTest::qWaitFor([&] { return result->has_value(); }, 30000))
            return {};
        return **result;
    }

    std::unique_ptr<QWebEnginePage> page_;
};

// The engine is prepared before the application object exists, and the test, declared after app,
// is destroyed before it.
int main(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    QApplication app(argc, argv);
    CssLibraryParseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CssLibraryParseTest.moc"
