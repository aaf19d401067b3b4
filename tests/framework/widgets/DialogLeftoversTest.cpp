// The open and save dialogs leave nothing behind in the program when they close, however often
// the user opens them: no accessible interface of their file views' cells (a screen reader's,
// with Qt's AT-SPI bridge live on the test's own session bus), and no new pixmap of their
// file list's header at every paint.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

#include <climits>

#include "AccessibilityBus.h"
#include "AnsiQt.h"
#include "Dialogs.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

namespace {

// Registered only to learn the id Qt gives the next accessible interface.
class Probe : public QAccessibleInterface {
public:
    bool isValid() const override { return false; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override { return {}; }
};

// The accessible interfaces the program holds: Qt numbers them from INT_MAX + 1 upwards, each
// new one taking the first free number from the last one given (a test never goes round).
int LiveInterfaces() {
    const QAccessible::Id next = QAccessible::registerAccessibleInterface(new Probe);
    QAccessible::deleteAccessibleInterface(next);
    int live = 0;
    for (QAccessible::Id id = QAccessible::Id(INT_MAX) + 1; id != next; ++id)
        live += QAccessible::accessibleInterface(id) != nullptr;
    return live;
}

// The icon the file list's header paints in its first section, taken from the model as the
// header takes it.
qint64 HeaderIconKey(const QAbstractItemModel& model) {
    const QVariant decoration = model.headerData(0, Qt::Horizontal, Qt::DecorationRole);
    QIcon icon = qvariant_cast<QIcon>(decoration);
    if (icon.isNull())
        icon = QIcon(qvariant_cast<QPixmap>(decoration));
    return icon.cacheKey();
}

}  // namespace

class DialogLeftoversTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        window_ = std::make_unique<testsupport::PaneWithDialogs>();
        QVERIFY(window_->folder.isValid());
        QVERIFY(testsupport::WriteFile(window_->folder.filePath("page.html"), "<p>"));
    }
    void cleanup() { window_.reset(); }

    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open") << "open";
        QTest::newRow("save") << "save";
    }

    // Each run selects the page in the file list, when the dialog opens at it and again as its
    // name is typed; the tree view makes a new interface for the cell each time the bridge
    // asks about the selection.
    void accessibleCellsGoWithTheDialog_data() { kinds_data(); }
    void accessibleCellsGoWithTheDialog() {
        QFETCH(QString, kind);
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: Qt's AT-SPI bridge is off");
        Dialog(kind).SetFileName(framework::FromQString(window_->folder.filePath("page.html")));
        QVERIFY(Run(kind));  // the window's own interfaces made
        const int live = LiveInterfaces();
        for (int run = 0; run < 3; ++run)
            QVERIFY(Run(kind));
        QCOMPARE(LiveInterfaces(), live);
    }

    // The header asks for its icon at every paint, in every dialog.
    void headerIconIsOneAndTheSame_data() { kinds_data(); }
    void headerIconIsOneAndTheSame() {
        QFETCH(QString, kind);
        QList<qint64> keys;
        testsupport::ModalAnswerer answerer(testsupport::ModalAnswerer::untilAnswered);
        const auto look = [&keys](QWidget* dialog) {
            if (auto* files = dialog->findChild<QTreeView*>(); files && files->model()) {
                keys.append(HeaderIconKey(*files->model()));
                files->header()->grab();
                keys.append(HeaderIconKey(*files->model()));
            }
            testsupport::AnswerFileDialog(QString())(dialog);  // cancelled
        };
        answerer.Then(look);
        answerer.Then(look);
        QVERIFY(!Dialog(kind).Execute());
        QVERIFY(!Dialog(kind).Execute());
        QVERIFY(answerer.AllAnswered());
        QCOMPARE(keys.size(), 4);
        QVERIFY(keys.front() != 0);
        QCOMPARE(keys.count(keys.front()), 4);
    }

private:
    framework::TFileDialog& Dialog(const QString& kind) {
        if (kind == "open")
            return window_->openDialog;
        return window_->saveDialog;
    }
    // The dialog run and the page's name typed and confirmed.
    bool Run(const QString& kind) {
        testsupport::FileDialogAnswer reply(QStringLiteral("page.html"));
        return Dialog(kind).Execute() && reply.answered();
    }

    std::unique_ptr<testsupport::PaneWithDialogs> window_;
};

int main(int argc, char** argv) {
    if (!accessibility_test::OnAccessibilityBus(argc, argv))
        return 1;
    QApplication app(argc, argv);
    DialogLeftoversTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "DialogLeftoversTest.moc"
