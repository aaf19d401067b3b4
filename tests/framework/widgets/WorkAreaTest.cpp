// A window kept on the work area, on Qt's offscreen platform: what needs no real X server.
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "Form.h"
#include "TestWindows.h"
#include "WorkArea.h"

using testsupport::HandlePendingEvents;

namespace {

class PlainForm : public framework::TForm {
public:
    PlainForm() : TForm("Plain") {
        SetOuterSize(347, 240);
        framework::AlignToWorkArea(*this);
    }
};

QRect WorkArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

class WorkAreaTest : public QObject {
    Q_OBJECT

private slots:
    void alignedOnlyWhileVisible() {
        PlainForm form;
        QWidget* const window = form.Widget();
        window->move(30, 40);
        QVERIFY(HandlePendingEvents());
        QCOMPARE(window->geometry(), QRect(30, 40, 347, 240));  // hidden: left alone
        form.Show();
        QTRY_COMPARE(window->frameGeometry(), WorkArea());
        window->resize(200, 100);
        QTRY_COMPARE(window->frameGeometry(), WorkArea());
        QVERIFY(HandlePendingEvents());  // the window system's answers to the alignment are in
        form.Hide();
        window->setGeometry(10, 20, 300, 200);
        QVERIFY(HandlePendingEvents());
        QCOMPARE(window->geometry(), QRect(10, 20, 300, 200));
        form.Show();
        QTRY_COMPARE(window->frameGeometry(), WorkArea());
    }

    void closingOnlyHides() {
        auto form = std::make_unique<PlainForm>();
        QPointer<QWidget> window = form->Widget();
        form->Show();
        QVERIFY(window->close());
        QVERIFY(HandlePendingEvents());  // a deferred deletion would have run
        QVERIFY(window);
        QVERIFY(!form->Visible());
    }

    // Raising a minimised window brings it back: the preview is never left out of sight.
    void bringToFrontRestoresMinimised() {
        PlainForm form;
        form.Show();
        form.Widget()->showMinimized();
        QTRY_VERIFY(form.Widget()->windowState() & Qt::WindowMinimized);
        framework::BringToFront(form);
        QTRY_VERIFY(!(form.Widget()->windowState() & Qt::WindowMinimized));
        QVERIFY(form.Visible());
    }
};

QTEST_MAIN(WorkAreaTest)

#include "WorkAreaTest.moc"
