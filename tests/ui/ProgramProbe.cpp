// Linked with the program's own entry to watch a real run from the inside. Every message box is
// written to the standard output and answered with OK; once the main window is shown and idle
// the window's state is written, and the run is ended the way TAGPAD_PROBE_ACTION says:
// "close" closes the main window, "preview" first opens the preview with the real button (of
// the file named by TAGPAD_PROBE_PAGE, as if opened, once it has loaded).
//     box <caption> | <text> | <windows visible meanwhile>
//     shown <tag count> | <label> | <preview window visible> | <engine loaded> | <GL loaded>
//     preview <preview window visible> | <engine loaded> | <GL loaded> |
//             <engine loaded in a process the program started>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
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

QByteArray Maps(const QString& process = QStringLiteral("self")) {
    QFile maps("/proc/" + process + "/maps");
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// Whether a process that the program started (the preview program) has the engine loaded.
bool EngineLoadedApart() {
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children("/proc/self/task/" + task + "/children");
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty() &&
                Maps(QString::fromLatin1(child.trimmed())).contains("libQt6WebEngine"))
                return true;
    }
    return false;
}

// Whether any of the browser engine's libraries is loaded into the program.
bool EngineLoaded() {
    return Maps().contains("libQt6WebEngine");
}

// Whether any of the graphics stack is: a GL driver (Mesa's, or the hardware vendor's under
// GLVND), the compiler it draws with, the kernel's rendering interface, or Qt's GL glue.
// (GLVND's dispatch libraries are linked by Qt's GUI library itself, in every Qt program.)
bool GraphicsLoaded() {
    const QByteArray maps = Maps();
    for (const char* part : {"libLLVM", "/dri/", "_mesa.so", "_nvidia.so", "libglapi", "libdrm",
                             "libgbm", "xcbglintegrations", "libvulkan"})
        if (maps.contains(part))
            return true;
    return false;
}

// Waits for the preview window's page to finish loading: in the engine's view where the
// engine runs in the program, else as the preview program tells it.
void WaitForPage() {
    for (QObject* child : Form2->Widget()->findChildren<QObject*>())
        if (child->inherits("QWebEngineView") ||
            child->objectName() == QLatin1String("tagpadPreviewLoads")) {
            QSignalSpy loaded(child, SIGNAL(loadFinished(bool)));
            loaded.wait(30000);
            return;
        }
}

// The program's windows on the screen, the preview window among them wherever it runs.
int VisibleWindowsBut(const QWidget* box) {
    int visible = Form2 && Form2->Visible();
    for (QWidget* window : QApplication::topLevelWidgets())
        visible += window != box && (!Form2 || window != Form2->Widget()) && window->isVisible();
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
            Say(QString("shown %1 | %2 | %3 | %4 | %5")
                    .arg(Form1->ListBox1->Items().Count())
                    .arg(framework::ToQString(Form1->Label1->Caption()))
                    .arg(Form2->Visible())
                    .arg(EngineLoaded())
                    .arg(GraphicsLoaded()));
            if (qgetenv("TAGPAD_PROBE_ACTION") == "preview") {
                Form1->OpenDialog1->SetFileName(qgetenv("TAGPAD_PROBE_PAGE").toStdString());
                QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
                if (Form2->WebBrowser1->Active())
                    WaitForPage();
                Say(QString("preview %1 | %2 | %3 | %4")
                        .arg(Form2->Visible())
                        .arg(EngineLoaded())
                        .arg(GraphicsLoaded())
                        .arg(EngineLoadedApart()));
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
