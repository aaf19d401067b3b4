/*
 * Builds the pane's window and drives windows through Qt's event loop. The waiting helpers run
 * that loop until a condition holds or the wait times out, which they report as false.
 */
#include "TestWindows.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace testsupport {

PaneForm::PaneForm() : TForm("Tagpad"), memo(*this), next(new QLineEdit(Widget())) {
    memo.SetBounds(0, 0, 400, 300);
    next->setGeometry(0, 310, 200, 20);
}

bool ShowActive(framework::TForm& form) {
    form.Show();
    form.Widget()->activateWindow();
    return QTest::qWaitForWindowActive(form.Widget());
}

bool HandlePendingEvents() {
    // The round trip comes first, so that what the server has sent is there before the marker
    // joins the queue.
    QGuiApplication::sync();
    bool handled = false;
    QMetaObject::invokeMethod(
        qApp, [&handled] { handled = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&handled] { return handled; });
}

void Type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character such as U+1F600 takes two UTF-16 units; both go in one commit, and the extra
        // increment skips the second.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, 2));
            QApplication::sendEvent(widget, &commit);
            ++i;
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(text[i]));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(text[i]));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace testsupport
