// Linked with the program's own entry to watch a real run from the inside. Every message box is
// written to the standard output and answered with OK; once the main window is shown and idle
// the window's state is written, and the run is ended the way TAGPAD_PROBE_ACTION says:
// "close" closes the main window, "preview" first opens the preview with the real button.
//     box <caption> | <text> | <windows visible meanwhile>
//     shown <tag count> | <label> | <preview window visible> | <browser engine loaded>
//     preview <preview window visible> | <browser engine loaded>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "AnsiQt.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

void Say(const QString& line) {
    QString text = line;
    std::printf("%s\n", text.replace('\n', "\\n").toUtf8().constData());
    std::fflush(stdout);
}

// Whether any of the browser engine's libraries is loaded into the program.
bool EngineLoaded() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

int VisibleWindowsBut(const QWidget* box) {
    int visible = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        visible += window != box && window->isVisible();
    return visible;
}

void AnswerBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        static QPointer<QWidget> answered;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == answered)
            return;
        answered = box;
        Say(QString("box %1 | %2 | %3")
                .arg(box->windowTitle(), box->text())
                .arg(VisibleWindowsBut(box)));
        box->button(QMessageBox::Ok)->click();
    });
    timer->start(10);
}

void ActWhenIdle() {
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [] {
            static bool done = false;
            if (done || !Form1 || !Form1->Visible() || !Form2 || QApplication::activeModalWidget())
                return;
            done = true;
            Say(QString("shown %1 | %2 | %3 | %4")
                    .arg(Form1->ListBox1->Items().Count())
                    .arg(framework::ToQString(Form1->Label1->Caption()))
                    .arg(Form2->Visible())
                    .arg(EngineLoaded()));
            if (qgetenv("TAGPAD_PROBE_ACTION") == "preview") {
                QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
                Say(QString("preview %1 | %2").arg(Form2->Visible()).arg(EngineLoaded()));
            }
            Form1->Widget()->close();
        });
}

void InstallProbe() {
    AnswerBoxes();
    QTimer::singleShot(0, qApp, ActWhenIdle);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
