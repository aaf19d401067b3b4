// The main window as a screen reader gets it over AT-SPI, under a window manager (openbox) on a
// live accessibility bus: every control's role, name and states as a separate client reads them,
// and where the focus lands, as its focus events tell, when a user tabs round the window and
// moves in the tag list with real key presses.
#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "AccessibilityBus.h"
#include "AnsiQt.h"
#include "Files.h"
#include "TagLibraryFiles.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit1Design.h"

using namespace testsupport;

namespace {

struct Seen {
    QString role;
    QString name;
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

class ScreenReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: Qt's AT-SPI bridge is off");
        QVERIFY(dir_.isValid());
        folder_ = dir_.path().toStdString();
        QVERIFY(WriteTagLibrary(
            folder_, {.names = "html\r\nhead\r\ntitle\r\n",
                      .templates = "<html></html>\r\n<head></head>\r\n<title></title>\r\n",
                      .descriptions = {{{"html", "The html tag."},
                                        {"head", "The head tag."},
                                        {"title", "The title tag."}}}}));
        CurrentDirectoryScope scope(folder_);
        QVERIFY(scope.ok());
        form_ = std::make_unique<TForm1>();
    }
    void cleanupTestCase() { form_.reset(); }

    // Each control by what it is and does, as a sighted user sees it; the out-of-sight template
    // list still reachable by the keyboard; the hidden preview window not there at all.
    void treeNamesControlsAsSeen() {
        QVERIFY(ShowActive(*form_));
        const QJsonObject client = RunClient({});
        const QJsonArray tree = client["tree"].toArray();
        QVERIFY2(!tree.isEmpty(), qPrintable(QJsonDocument(client).toJson()));

        QCOMPARE(CountOf(tree, "frame"), 1);
        QVERIFY(Find(tree, "frame", Utf8("Приложение к программе Ворсетка")).contains("active"));
        const struct {
            const char* role;
            QString name;
            QStringList states;
        } expected[] = {
            {"push button", Utf8("Сохранить"), {"focusable", "focused", "showing"}},
            {"push button", Utf8("Загрузить"), {"focusable", "showing"}},
            {"push button", Utf8("Вставить тег со всеми параметрами"), {"focusable", "showing"}},
            {"push button", Utf8("Просмотр результата"), {"focusable", "showing"}},
            {"text", Utf8("Документ"), {"editable", "focusable", "multi-line", "showing"}},
            {"text", Utf8("Описание тега"), {"editable", "focusable", "multi-line", "showing"}},
            {"text", Utf8("Адрес просмотра"), {"editable", "focusable", "showing"}},
            {"list", Utf8("Теги"), {"focusable", "showing"}},
            {"list", Utf8("Папка"), {"focusable"}},
            {"list", Utf8("Шаблоны тегов"), {"focusable"}},
            {"label", framework::ToQString(form_->Label1->Caption()), {"showing"}},
        };
        for (const auto& control : expected) {
            const QStringList states = Find(tree, control.role, control.name);
            QVERIFY2(!states.isEmpty(), qPrintable(control.name + " is not a " + control.role));
            for (const QString& state : control.states)
                QVERIFY2(states.contains(state), qPrintable(control.name + " not " + state));
        }
        // No control is heard by its name in the program.
        for (const QJsonValue& node : tree) {
            const QString name = node["name"].toString();
            QVERIFY2(!QRegularExpression("^(Button|Memo|ListBox|Label|Edit|DirectoryListBox)\\d")
                          .match(name)
                          .hasMatch(),
                     qPrintable(name));
        }
        QCOMPARE(ChildrenOf(tree, Utf8("Теги")), 3);
        QCOMPARE(CountOf(tree, "frame"), 1);  // the preview window, hidden, is not exposed
    }

    // Tab goes round the window in its tab order, each stop heard by name; in the tag list
    // every arrow key is heard, the first one after tabbing in included.
    void focusMovesAreHeard() {
        const std::vector<Seen> stops = TabStops();
        const qsizetype tagList =
            std::find_if(stops.begin(), stops.end(),
                         [](const Seen& stop) { return stop.name == Utf8("Теги"); }) -
            stops.begin();
        QVERIFY(tagList < qsizetype(stops.size()));
        QVERIFY(ShowActive(*form_));
        form_->Button1->Widget()->setFocus();
        QTRY_VERIFY(form_->Button1->Widget()->hasFocus());
        QCOMPARE(stops.front().name, framework::ToQString(form_->Button1->Caption()));
        // Once round, then back to the tag list, then down and up in it.
        QStringList keys;
        std::vector<Seen> expected;
        for (size_t i = 1; i <= stops.size(); ++i) {
            keys << "Tab";
            expected.push_back(stops[i % stops.size()]);
        }
        for (qsizetype i = qsizetype(stops.size()) - 1; i >= tagList; --i) {
            keys << "shift+Tab";
            expected.push_back(stops[size_t(i)]);
        }
        keys << "Down"
             << "Down"
             << "Up";
        expected.insert(expected.end(),
                        {{"list item", "html"}, {"list item", "head"}, {"list item", "html"}});

        const QJsonObject client = RunClient(keys);
        const QJsonArray moves = client["moves"].toArray();
        QCOMPARE(moves.size(), keys.size());
        for (qsizetype i = 0; i < moves.size(); ++i) {
            const QJsonObject move = moves[i].toObject();
            const QByteArray where = QByteArray::number(i) + " " + keys[i].toUtf8() + ": " +
                                     QJsonDocument(move).toJson(QJsonDocument::Compact);
            QVERIFY2(!move.isEmpty(), where + " nothing heard");
            QVERIFY2(move["role"].toString() == expected[size_t(i)].role &&
                         move["name"].toString() == expected[size_t(i)].name,
                     where);
        }
        QCOMPARE(form_->ListBox1->ItemIndex(), 0);
    }

private:
    // The design's tab stops in their order, as a screen reader names them: a button by its
    // caption, any other control by its accessible name.
    static std::vector<Seen> TabStops() {
        std::vector<std::pair<int, Seen>> stops;
        for (const framework::TControlDesign& design : form1::kControls) {
            if (design.tabOrder == framework::kNoTabStop)
                continue;
            const bool button = design.kind == framework::TControlKind::Button;
            stops.push_back({design.tabOrder,
                             {RoleOf(design.kind),
                              QString::fromUtf8(button ? design.text : design.accessibleName)}});
        }
        std::stable_sort(stops.begin(), stops.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Seen> seen;
        for (const auto& stop : stops)
            seen.push_back(stop.second);
        return seen;
    }
    static QString RoleOf(framework::TControlKind kind) {
        switch (kind) {
            case framework::TControlKind::Button:
                return "push button";
            case framework::TControlKind::Memo:
            case framework::TControlKind::Edit:
                return "text";
            case framework::TControlKind::DirectoryListBox:
            case framework::TControlKind::ListBox:
                return "list";
            default:
                return "";
        }
    }

    // The client reads the tree, then presses the keys; the program answers it meanwhile.
    QJsonObject RunClient(const QStringList& keys) {
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(
            "/usr/bin/python3",
            QStringList{qEnvironmentVariable("TAGPAD_SOURCE_DIR") + "/tests/ui/at_client.py",
                        QString::number(QCoreApplication::applicationPid())} +
                keys);
        if (!client.waitForStarted())
            return {};
        if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 120000)) {
            client.kill();
            client.waitForFinished();
            return {};
        }
        return QJsonDocument::fromJson(client.readAllStandardOutput()).object();
    }

    static QStringList Find(const QJsonArray& tree, const QString& role, const QString& name) {
        for (const QJsonValue& node : tree)
            if (node["role"].toString() == role && node["name"].toString() == name) {
                QStringList states;
                for (const QJsonValue& state : node["states"].toArray())
                    states << state.toString();
                return states.isEmpty() ? QStringList{""} : states;
            }
        return {};
    }
    static int ChildrenOf(const QJsonArray& tree, const QString& name) {
        for (const QJsonValue& node : tree)
            if (node["name"].toString() == name)
                return node["children"].toInt();
        return -1;
    }
    static int CountOf(const QJsonArray& tree, const QString& role) {
        return static_cast<int>(std::count_if(tree.begin(), tree.end(), [&](const QJsonValue& n) {
            return n["role"].toString() == role;
        }));
    }

    TemporaryFolder dir_;
    std::string folder_;
    std::unique_ptr<TForm1> form_;
};

int main(int argc, char** argv) {
    if (!accessibility_test::OnAccessibilityBus(argc, argv))
        return 1;
    framework::TApplication application(argc, argv);
    ScreenReaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScreenReaderTest.moc"
