// Saves what the X server of OUTER_DISPLAY (and OUTER_XAUTHORITY) shows on its whole screen as
// a PNG: the nested compositor's output as a user would see it.
// Usage: tagpad_grab_screen FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || !qEnvironmentVariableIsSet("OUTER_DISPLAY")) {
        std::fprintf(stderr, "Usage: OUTER_DISPLAY=:N tagpad_grab_screen FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", qgetenv("OUTER_DISPLAY"));
    qputenv("XAUTHORITY", qgetenv("OUTER_XAUTHORITY"));
    qunsetenv("WAYLAND_DISPLAY");
    QGuiApplication application(argc, argv);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    if (screen.isNull() || !screen.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "tagpad_grab_screen: can't save the screen to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
