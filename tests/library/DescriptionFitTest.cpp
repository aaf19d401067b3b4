// Every line of every description fits the description pane of the real main window: measured
// in the pane's own font against its viewport's width, less the text's margins inside it, so
// that no description needs scrolling sideways. Each built copy of each library is measured.
#include <Qsci/qsciscintillabase.h>

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStringDecoder>
#include <QtTest>

#include <memory>

#include "FileBytes.h"
#include "Files.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"

// One window serves all the rows: initTestCase measures the pane once, and each row compares its
// files with that same font and width.
class DescriptionFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Declared ahead of the form so that it covers the whole construction; a box recorded
        // meanwhile fails the check below.
        testsupport::ModalAnswerer answerer;
        {
            // The form has to be built while the library's directory is the current one; the scope
            // ends with the block.
            testsupport::CurrentDirectoryScope scope(TAGPAD_LIBRARY_DIR);
            QVERIFY(scope.ok());
            form_ = std::make_unique<TForm1>();
        }
        QVERIFY2(answerer.boxes.empty(), "the library did not load");
        QVERIFY(testsupport::ShowActive(*form_));
        // The cast gives null when the widget is not a Scintilla editor, so it is checked before
        // the first call through it.
        pane_ = qobject_cast<QsciScintillaBase*>(form_->Memo2->Widget());
        QVERIFY(pane_);
        room_ = pane_->viewport()->width() -
                int(pane_->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT)) -
                int(pane_->SendScintilla(QsciScintillaBase::SCI_GETMARGINRIGHT));
        qInfo("%d px for text in %s %g pt", room_, qPrintable(QFontInfo(pane_->font()).family()),
              pane_->font().pointSizeF());
        // Both scroll bars are always on: the text has the pane less the vertical one.
        QVERIFY(room_ > 300 && room_ < 401 - pane_->verticalScrollBar()->width() + 1);
    }
    void cleanupTestCase() { form_.reset(); }

    void everyLineFitsThePane_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QByteArray>("codec");
        // Copies are separated by ";" and each is a directory and a codec joined by "|", as in
        // "dir|UTF-8". An item without "|" has no parts[1] to read.
        const QStringList copies = QString(TAGPAD_DESCRIPTION_COPIES).split(';');
        for (const QString& copy : copies) {
            const QStringList parts = copy.split('|');
            QTest::newRow(qPrintable(parts[0])) << parts[0] << parts[1].toUtf8();
        }
    }
    void everyLineFitsThePane() {
        QFETCH(QString, dir);
        QFETCH(QByteArray, codec);
        const QDir data(dir + QStringLiteral("/Data"));
        const QStringList files = data.entryList({QStringLiteral("*.txt")}, QDir::Files);
        // A wrong or nearly empty directory would otherwise pass with nothing measured.
        QVERIFY(files.size() > 10);
        const QFontMetrics metrics(pane_->font());
        QStringList tooWide;
        for (const QString& file : files) {
            // A new decoder for each file, so that no state or error carries over from the one
            // before.
            QStringDecoder decode(codec.constData());
            const std::string bytes =
                testsupport::ReadFileBytes(QFile::encodeName(data.filePath(file)).toStdString());
            const QString text = decode(QByteArray::fromStdString(bytes));
            QVERIFY2(!decode.hasError(), qPrintable(file));
            int number = 0;
            // The file's last line end yields one more, empty line, whose width of 0 fits.
            for (const QString& line : text.split(QStringLiteral("\r\n"))) {
                ++number;
                const int width = metrics.horizontalAdvance(line);
                // A line exactly room_ wide still fits. Wide lines are gathered over all files, so
                // one run reports them all.
                if (width > room_)
                    tooWide << QStringLiteral("%1:%2: %3 px: %4")
                                   .arg(file)
                                   .arg(number)
                                   .arg(width)
                                   .arg(line);
            }
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join('\n')));
    }

private:
    std::unique_ptr<TForm1> form_;
    // Belongs to the form, so it is valid only until cleanupTestCase.
    QsciScintillaBase* pane_ = nullptr;
    int room_ = 0;
};

TAGPAD_UI_TEST_MAIN(DescriptionFitTest)
#include "DescriptionFitTest.moc"
