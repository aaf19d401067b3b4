// What the preview tests share: pages on disk, the engine's view, the screen's pixels.
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <fstream>
#include <string>

#include "WebBrowser.h"

namespace preview_test {

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    QVERIFY2(out.good(), path.c_str());
}

// A page filled edge to edge with one colour, set by its style.
inline std::string ColourPage(const std::string& colour) {
    return "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:" + colour +
           "}</style></head><body></body></html>";
}

inline QWebEngineView* ViewOf(const framework::TWebBrowser& browser) {
    return qobject_cast<QWebEngineView*>(browser.Widget());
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

}  // namespace preview_test
