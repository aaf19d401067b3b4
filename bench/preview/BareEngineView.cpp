// The yardstick for the preview: a bare engine view, in a module that the benchmark loads at its
// first preview as the program loads its engine, with a profile of its own that keeps nothing on
// the disk, and nothing else (no page guards, no address of the program's own).
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget* BenchBareEngineView(QWidget* parent) {
    // As the program's engine module does: in software where there is no shared GL context.
    if (!QOpenGLContext::globalShareContext())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto* view = new QWebEngineView(parent);
    auto* profile = new QWebEngineProfile(view);
    view->setPage(new QWebEnginePage(profile, view));
    return view;
}

extern "C" Q_DECL_EXPORT void BenchBareEngineLoad(QWidget* view, const QUrl& url) {
    static_cast<QWebEngineView*>(view)->load(url);
}
