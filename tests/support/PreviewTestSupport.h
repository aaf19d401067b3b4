// What the preview tests share: pages on disk, the engine's view, the screen's pixels.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <string>

#include "LocalAddresses.h"
#include "StdCtrls.h"
#include "TestFiles.h"
#include "WebBrowser.h"

namespace preview_test {

using testsupport::WriteFile;

inline std::string Hex(const QColor& colour) {
    return colour.name().toStdString();
}

// A style sheet and a page that fill the whole view with one colour.
inline std::string ColourStyle(const QColor& colour) {
    return "html,body{margin:0;height:100%;background:" + Hex(colour) + "}";
}
inline std::string ColourPage(const QColor& colour) {
    return "<!DOCTYPE html><html><head><style>" + ColourStyle(colour) +
           "</style></head><body></body></html>";
}
inline std::string ColourPng(const QColor& colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// The engine's view in the browser control, once the control has been activated; else nullptr.
// The tests see it as a plain widget, through its properties and signals, so that the engine's
// libraries are loaded by the control, as in the program, and not with the test.
inline QWidget* ViewOf(const framework::TWebBrowser& browser) {
    for (QWidget* child : browser.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->inherits("QWebEngineView"))
            return child;
    return nullptr;
}
// Whether any of the engine's libraries is loaded into this process.
inline bool EngineLibrariesLoaded() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}
// The file a page address shows, as its file URL (query and fragment kept): a local page is
// shown at an address of the program's own whose host is the page's token. Any other URL as it is.
inline QUrl FileShownAt(QUrl url) {
    if (url.scheme() != QLatin1String(framework::kLocalPageScheme))
        return url;
    url.setScheme(QStringLiteral("file"));
    url.setHost(QString());
    return url;
}
// What the view shows: the file of a local page, else its URL.
inline QUrl UrlOf(const QWidget* view) {
    return FileShownAt(view->property("url").toUrl());
}
#define PREVIEW_LOAD_FINISHED SIGNAL(loadFinished(bool))

// Presses the preview button and tells whether the page it sends `browser` to has loaded. The
// first press makes the view: its loads are watched from then on.
inline bool PressPreviewAndLoad(framework::TButton& button, const framework::TWebBrowser& browser) {
    std::optional<QSignalSpy> loaded;
    if (QWidget* view = ViewOf(browser))
        loaded.emplace(view, PREVIEW_LOAD_FINISHED);
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    if (!loaded)
        loaded.emplace(ViewOf(browser), PREVIEW_LOAD_FINISHED);
    return loaded->count() > 0 || loaded->wait(30000);
}

// The colour that the X server shows at the middle of `widget`.
inline QColor ScreenColourAt(const QWidget* widget) {
    const QPoint middle = widget->mapToGlobal(widget->rect().center());
    const QImage pixel =
        QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

// Whether the screen comes to show `colour` in the middle of `widget`: the engine paints on
// its own time, after the load has finished.
inline bool ComesToShow(const QWidget* widget, const QColor& colour, int timeoutMs = 30000) {
    return QTest::qWaitFor([&] { return ScreenColourAt(widget) == colour; }, timeoutMs);
}

#define PREVIEW_VERIFY_SHOWS(widget, colour)                                    \
    QVERIFY2(preview_test::ComesToShow(widget, colour),                         \
             ("expected " + preview_test::Hex(colour) + ", the screen shows " + \
              preview_test::Hex(preview_test::ScreenColourAt(widget)))          \
                 .c_str())

// A test's main on the browser engine: the engine prepared before the application is made, as
// the program's entry does. `Application` is framework::TApplication where the test runs the
// program's own windows.
template <class Test, class Application = QApplication>
int RunOnBrowserEngine(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    Application application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace preview_test
