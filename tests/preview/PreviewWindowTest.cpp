// The preview window and its browser on real pages, on a real X server.
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "PreviewTestSupport.h"
#include "Unit2.h"

using namespace preview_test;

// One window serves the whole run: it is made once the temporary folder is known to be valid and
// destroyed before qExec returns, while the application object still exists.
class PreviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        form_ = std::make_unique<TForm2>();
    }
    void cleanupTestCase() { form_.reset(); }

    void pageColourShows() {
        const std::string path = Path("colour.html");
        WriteFile(path, ColourPage("#1e90ff"));
        Preview(path);
        // The page fills its view with #1e90ff, so the middle pixel has to match red 0x1e, green
        // 0x90, blue 0xff exactly.
        QVERIFY(ComesToShow(ViewOf(*form_->WebBrowser1), QColor(0x1e, 0x90, 0xff)));
    }

private:
    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }
    void Preview(const std::string& path) {
        form_->ShowAndActivate();
        // The spy is connected before Navigate, so that a load which ends quickly is not missed.
        QSignalSpy loaded(ViewOf(*form_->WebBrowser1), &QWebEngineView::loadFinished);
        form_->WebBrowser1->Navigate(path);
        QVERIFY(loaded.wait(30000));
        // loadFinished is also emitted for a failed load, so its argument has to be checked too.
        QCOMPARE(loaded.first().first().toBool(), true);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TForm2> form_;
};

int main(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    QApplication app(argc, argv);
    PreviewWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreviewWindowTest.moc"
