// The baseline: a plain Qt window of the main window's size, nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(902, 693);
    window.show();
    return application.exec();
}
