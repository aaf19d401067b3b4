// Linked into a program to watch its start-up: once its first window is on the screen and the
// event loop has nothing left to do, it writes "idle" to the standard output, then
//     memory <peak memory of the process, kB> <memory of its child processes, kB> <children>
//            <memory of the process now, kB>
// and ends the message loop, as closing the main window does.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

long StatusField(const QString& statusFile, const char* field) {
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLong();
    return 0;
}

long ParentOf(const QString& pid) {
    QFile file("/proc/" + pid + "/stat");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // After the command's closing parenthesis: state, then the parent's id.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLong() : -1;
}

// Every process started by this one, at any depth: the browser engine's helpers among them.
void Descendants(long* memoryKb, int* count) {
    QList<long> family{static_cast<long>(getpid())};
    bool grew = true;
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    while (grew) {
        grew = false;
        for (const QString& pid : pids) {
            const long id = pid.toLong();
            if (!family.contains(id) && family.contains(ParentOf(pid))) {
                family << id;
                grew = true;
            }
        }
    }
    *memoryKb = 0;
    *count = static_cast<int>(family.size()) - 1;
    for (qsizetype i = 1; i < family.size(); ++i)
        *memoryKb += StatusField(QString("/proc/%1/status").arg(family[i]), "VmRSS:");
}

bool WindowShown() {
    if (QApplication::activeModalWidget())
        return false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed())
            return true;
    return false;
}

void WatchForIdle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, qApp, [] {
        static bool reported = false;
        if (reported || !WindowShown())
            return;
        reported = true;
        std::printf("idle\n");
        std::fflush(stdout);
        long childrenKb = 0;
        int children = 0;
        Descendants(&childrenKb, &children);
        std::printf("memory %ld %ld %d %ld\n", StatusField("/proc/self/status", "VmHWM:"),
                    childrenKb, children, StatusField("/proc/self/status", "VmRSS:"));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

void InstallIdleProbe() {
    QTimer::singleShot(0, qApp, WatchForIdle);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallIdleProbe)
