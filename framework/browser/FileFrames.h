// What a page read from the disk may do with other local files: show them (its style sheets,
// images, scripts and frames load), never read them from its scripts.
//
// The engine loads a file page's local style sheets, images and frames only while file pages
// may also read local files (its LocalContentCanAccessFileUrls setting holds both, and every file
// page then has the same origin, so a page can read any file it loads into a frame). So that
// setting stays on, and the reads are taken away here: a script's own requests for a file
// (fetch, XMLHttpRequest) are blocked, and a file shown in a frame is served through a scheme
// of the program's own whose documents have an origin of their own, so the page that holds the
// frame can't look into it, as in a desktop browser.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

namespace framework {

// Makes the frame scheme known to the engine; before the engine starts, once.
void RegisterFileFrameScheme();

// Blocks scripts' requests for local files and sends local files shown in frames through the
// frame scheme.
class FileReadGuard final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// Serves the frame scheme: the local file of the same path, as the engine would show it.
class FileFrameHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// The scheme's name, for the profile that installs the handler.
extern const QByteArray kFileFrameScheme;

}  // namespace framework
