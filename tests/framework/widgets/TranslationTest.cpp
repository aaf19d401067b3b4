// Qt's own texts on a Russian desktop (run with LC_ALL=ru_RU.UTF-8): the file dialogs' title,
// buttons, labels and columns, and the error box's button, from the system's Qt translations.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include "Dialogs.h"
#include "Errors.h"
#include "Events.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"

using namespace testsupport;

namespace {

// A text as the user reads it: a platform theme may mark a button's access key where Qt's own
// doesn't (GTK's writes "От&мена" and "&OK"), which shows only as an underline.
QString AsRead(QString text) {
    return text.remove('&');
}

// The texts a user reads on a file dialog.
QStringList DialogTexts(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog)
        return {"not a file dialog"};
    QStringList texts{dialog->windowTitle()};
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>())
        texts << AsRead(button->text());
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        if (auto* shown = dialog->findChild<QLabel*>(label))
            texts << AsRead(shown->text());
    if (auto* list = dialog->findChild<QTreeView*>("treeView"))
        for (int column = 0; column < list->header()->count(); ++column)
            texts << list->model()->headerData(column, Qt::Horizontal).toString();
    return texts;
}

}  // namespace

class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(testsupport::AskedPlatformThemeLoaded()); }

    void fileDialogs_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("texts");
        const QStringList columns{"Имя", "Размер", "Тип", "Дата изменения"};
        const QStringList labels{"Перейти к:", "Имя файла:", "Типы файлов:"};
        QTest::newRow("open") << true
                              << QStringList{"Открыть", "Открыть", "Отмена"} + labels + columns;
        QTest::newRow("save") << false
                              << QStringList{"Сохранить как", "Сохранить", "Отмена"} + labels +
                                     columns;
    }
    void fileDialogs() {
        QFETCH(bool, open);
        TestForm form;
        QStringList seen;
        ModalAnswerer answerer;
        answerer.Then([&](QWidget* modal) {
            seen = DialogTexts(modal);
            qobject_cast<QDialog*>(modal)->reject();
        });
        framework::TOpenDialog openDialog(form);
        framework::TSaveDialog saveDialog(form);
        QVERIFY(!(open ? static_cast<framework::TFileDialog&>(openDialog) : saveDialog).Execute());
        QTEST(seen, "texts");
    }

    // Russian Qt writes the button "OK" as English does; its catalogue is the one in use.
    void errorBoxButton() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
        TestForm form;
        QVERIFY(ShowActive(form));
        QString ok;
        ModalAnswerer answerer;
        answerer.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QAbstractButton* button = box ? box->button(QMessageBox::Ok) : nullptr;
            ok = button ? button->text() : "no OK button";
            modal->close();
        });
        framework::Fire([] { throw framework::EWriteError("Stream write error"); });
        QCOMPARE(AsRead(ok), QString("OK"));
    }
};

TAGPAD_UI_TEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
