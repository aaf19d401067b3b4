// The browser engine module: the only code of the program that links the engine.
#include "WebBrowserEngine.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <new>
#include <type_traits>

#include "FileFrames.h"
#include "UntypedPage.h"

namespace {

class EngineView final : public framework::BrowserEngineView {
public:
    explicit EngineView(QWidget* parent)
        : profile_(new QWebEngineProfile),
          page_(new QWebEnginePage(profile_)),
          view_(new QWebEngineView(parent)) {
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // A page from the disk is a file page as in a desktop browser: it loads its own style
        // sheets, images, scripts and frames, from beside it or from the network, but its
        // scripts read no file (see FileFrames.h), so a page saved from the web can't read
        // the user's files.
        QWebEngineSettings* settings = profile_->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Both owned by the profile.
        profile_->setUrlRequestInterceptor(new framework::FileReadGuard(profile_));
        profile_->installUrlSchemeHandler(framework::kFileFrameScheme,
                                          new framework::FileFrameHandler(profile_));
        view_->setPage(page_);
    }
    ~EngineView() override {
        // The view goes before its page, and the page before its profile. The view may have
        // gone already with the window it was in.
        delete view_;
        delete page_;
        delete profile_;
    }

    QWidget* View() const override { return view_; }

    void Load(const QUrl& url) override {
        // A page whose name doesn't say it is one goes to the engine as HTML, its own address
        // kept for the page and for what it refers to.
        if (const std::optional<QByteArray> page = framework::UntypedLocalPage(url))
            page_->setContent(*page, QStringLiteral("text/html"), url);
        else
            view_->load(url);
    }

private:
    QWebEngineProfile* profile_;
    QWebEnginePage* page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace

extern "C" Q_DECL_EXPORT framework::BrowserEngineView* TagpadCreateBrowserEngineView(
    QWidget* parent) {
    // Without the shared GL context (the machine has no usable OpenGL) the engine renders in
    // software, and so must the scene graph that shows its pages; chosen before the first of
    // them exists.
    if (!QOpenGLContext::globalShareContext())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    framework::RegisterFileFrameScheme();
    return new (std::nothrow) EngineView(parent);
}

static_assert(
    std::is_same_v<decltype(&TagpadCreateBrowserEngineView), TagpadCreateBrowserEngineViewFunction>,
    "the entry that TWebBrowser looks up has this very type");
