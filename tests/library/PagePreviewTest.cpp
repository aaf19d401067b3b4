// A page built as a new user builds one: the skeleton, a style-sheet link, a form with an input
// and a button, and a script, each inserted from the real main window's library and filled in
// by hand, then saved and shown by the preview. The page works: its style applies, its script
// runs, its field is enabled, belongs to its form and sends its value, and its link is followed.
// Run in a UTF-8 and in a Windows-1251 locale, each on the library copy made for it: the skeleton
// declares the encoding the editor saves in, so the page's Cyrillic reads back as typed.
#include <QAbstractItemModel>
#include <QListView>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>
#include <string>

#include "AnsiQt.h"
#include "CodePage.h"
#include "PreviewTestSupport.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

// What the user types over one inserted line: the line as inserted, then as filled in.
void FillIn(std::string& text, const std::string& inserted, const std::string& filled) {
    const size_t at = text.find(inserted);
    QVERIFY2(at != std::string::npos, ("not inserted: " + inserted).c_str());
    text.replace(at, inserted.size(), filled);
}

}  // namespace

class PagePreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const bool utf8 = framework::AnsiCodePage::Current().IsUtf8();
        testsupport::CurrentDirectoryScope scope(utf8 ? TAGPAD_LIBRARY_DIR
                                                      : TAGPAD_LIBRARY_CP1251_DIR);
        QVERIFY(scope.ok());
        framework::Application->CreateForm(Form1);
        framework::Application->CreateForm(Form2);
        QVERIFY(testsupport::ShowActive(*Form1));
        QVERIFY2(answerer_.boxes.empty(), "the library did not load");
    }

    void pageFromTheLibraryWorksInThePreview() {
        Form1->Memo1->Lines().SetText("");
        for (const char* entry :
             {"каркас страницы", "link stylesheet", "form", "input", "button", "script"})
            Insert(entry);
        if (QTest::currentTestFailed())
            return;

        // The user's own work: each inserted line moved to its place and its values typed in;
        // the attributes in the comments are left where they are.
        std::string text = Form1->Memo1->Lines().Text();
        const std::string page = Root() + "page.html";
        std::string lines[6];
        for (std::string& line : lines) {
            const size_t end = text.find("\r\n");
            QVERIFY(end != std::string::npos);
            line = text.substr(0, end);
            text.erase(0, end + 2);
        }
        std::string filled = lines[0];
        FillIn(filled, "<title></title>", "<title>Проба</title>");
        std::string link = lines[1];
        FillIn(link, "href=\"\"", "href=\"style.css\"");
        FillIn(filled, "</head>", link + "\r\n</head>");
        std::string form = lines[2];
        FillIn(form, "action=\"\"", "action=\"sent.html\"");
        FillIn(form, "method=\"\"", "method=\"get\"");
        std::string input = lines[3];
        FillIn(input, "type=\"\"", "type=\"text\"");
        FillIn(input, "name=\"\"", "name=\"plant\"");
        FillIn(input, "value=\"\"", "value=\"fern\"");
        std::string button = lines[4];
        FillIn(button, "type=\"\"", "type=\"submit\"");
        FillIn(button, "></button>", ">Отправить</button>");
        FillIn(form, "></form>", ">\r\n" + input + "\r\n" + button + "\r\n</form>");
        std::string script = lines[5];
        FillIn(script, "></script>",
               ">document.getElementById('out').textContent = 'ran';</script>");
        FillIn(filled, "</body>",
               "<h1>Сад</h1>\r\n" + form + "\r\n<p id=\"out\"></p>\r\n" + script + "\r\n</body>");
        Form1->Memo1->Lines().SetText(filled);

        QVERIFY(preview_test::WriteFile(Root() + "style.css", "h1 { color: rgb(0, 128, 0) }\n"));
        QVERIFY(preview_test::WriteFile(Root() + "sent.html", "<title>sent</title>"));
        answerer_.Then(testsupport::AnswerFileDialog(framework::ToQString(page), nullptr));
        Press(*Form1->Button1);
        QCOMPARE(testsupport::ReadBytes(page), filled);
        PressPreview();

        QCOMPARE(Evaluate("getComputedStyle(document.querySelector('h1')).color"),
                 QVariant("rgb(0, 128, 0)"));
        QCOMPARE(Evaluate("document.getElementById('out').textContent"), QVariant("ran"));
        QCOMPARE(Evaluate("document.styleSheets.length"), QVariant(1));
        const char* field = "document.querySelector('input')";
        QCOMPARE(Evaluate(std::string(field) + ".disabled || " + field + ".readOnly"),
                 QVariant(false));
        QCOMPARE(Evaluate(std::string(field) + ".form === document.forms[0]"), QVariant(true));
        QCOMPARE(Evaluate("document.forms[0].checkValidity()"), QVariant(true));
        QCOMPARE(Evaluate("new FormData(document.forms[0]).get('plant')"), QVariant("fern"));
        QCOMPARE(Evaluate("document.querySelector('button').form === document.forms[0]"),
                 QVariant(true));

        // The button sends the form where its action says.
        QSignalSpy loaded(View(), PREVIEW_LOAD_FINISHED);
        Evaluate("document.querySelector('button').click(), 0");
        QVERIFY(loaded.wait(30000));
        QTRY_COMPARE(preview_test::UrlOf(View()).fileName(), QStringLiteral("sent.html"));
        QCOMPARE(preview_test::UrlOf(View()).query(), QStringLiteral("plant=fern"));
    }

    // The skeleton as inserted, its title and body typed in Russian, saved and shown.
    void skeletonShowsItsCyrillic() {
        Form1->Memo1->Lines().SetText("");
        Insert("каркас страницы");
        if (QTest::currentTestFailed())
            return;
        std::string page = Form1->Memo1->Lines().Text();
        const char* const title = "Мой сад";
        const char* const words = "Съешь же ещё этих мягких французских булок";
        FillIn(page, "<title></title>",
               framework::Ansi(std::string("<title>") + title + "</title>"));
        FillIn(page, "<body></body>",
               framework::Ansi(std::string("<body><p id=\"words\">") + words + "</p></body>"));
        Form1->Memo1->Lines().SetText(page);

        const std::string file = Root() + framework::Ansi("сад.html");
        answerer_.Then(testsupport::AnswerFileDialog(framework::ToQString(file), nullptr));
        Press(*Form1->Button1);
        QCOMPARE(testsupport::ReadBytes(file), page);
        PressPreview();

        QCOMPARE(Evaluate("document.title"), QVariant(QString::fromUtf8(title)));
        QCOMPARE(Evaluate("document.getElementById('words').textContent"),
                 QVariant(QString::fromUtf8(words)));
        const bool utf8 = framework::AnsiCodePage::Current().IsUtf8();
        QCOMPARE(Evaluate("document.characterSet"),
                 QVariant(utf8 ? QStringLiteral("UTF-8") : QStringLiteral("windows-1251")));
    }

    void cleanupTestCase() { QVERIFY(answerer_.boxes.empty()); }

private:
    std::string Root() const { return dir_.path().toStdString() + "/"; }
    QWebEngineView* View() const {
        return qobject_cast<QWebEngineView*>(preview_test::ViewOf(*Form2->WebBrowser1));
    }
    void Press(framework::TButton& button) { QTest::mouseClick(button.Widget(), Qt::LeftButton); }

    // Selects the entry in the tag list by a click, as the user does, and inserts its template.
    void Insert(const std::string& entry) {
        auto* list = qobject_cast<QListView*>(Form1->ListBox1->Widget());
        QVERIFY(list);
        const auto& names = Form1->ListBox1->Items();
        int row = -1;
        for (int i = 0; i < names.Count(); ++i)
            if (names.Get(i) == framework::Ansi(entry))
                row = i;
        QVERIFY2(row >= 0, entry.c_str());
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QCOMPARE(Form1->ListBox1->ItemIndex(), row);
        Press(*Form1->Button3);
    }

    void PressPreview() {
        QVERIFY(preview_test::PressPreviewAndLoad(*Form1->Button4, *Form2->WebBrowser1));
    }

    // The value of a script run in the page shown.
    QVariant Evaluate(const std::string& script) {
        QVariant result;
        bool done = false;
        View()->page()->runJavaScript(QString::fromStdString(script), [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QStringLiteral("no answer to ") + QString::fromStdString(script);
        return result;
    }

    testsupport::TemporaryFolder dir_;
    testsupport::ModalAnswerer answerer_;
};

int main(int argc, char** argv) {
    return preview_test::RunOnBrowserEngine<PagePreviewTest, framework::TApplication>(argc, argv);
}

#include "PagePreviewTest.moc"
