// The browser engine module: the only code of the program that links the engine.
#include "WebBrowserEngine.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <new>
#include <type_traits>

#include "LocalPages.h"

namespace {

class EngineView final : public framework::BrowserEngineView {
public:
    explicit EngineView(QWidget* parent)
        : profile_(new QWebEngineProfile),
          page_(new QWebEnginePage(profile_)),
          view_(new QWebEngineView(parent)) {
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // A page from the disk is shown at an address of its own (see LocalPages.h): it shows
        // its style sheets, images, scripts and frames from anywhere on the disk, reads no
        // file, shares no storage and reaches no network. A file page as such gets the
        // engine's default, its own origin, that loads nothing.
        QWebEngineSettings* settings = profile_->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Both owned by the profile.
        profile_->setUrlRequestInterceptor(new framework::LocalPageGuard(addresses_, profile_));
        auto* handler = new framework::LocalPageHandler(addresses_, profile_);
        profile_->installUrlSchemeHandler(framework::kLocalPageScheme, handler);
        profile_->installUrlSchemeHandler(framework::kShownFileScheme, handler);
        // A link, a form or a script that would take the page away from local files leaves it
        // where it is; the program's own navigations go anywhere they are sent.
        QObject::connect(
            page_, &QWebEnginePage::navigationRequested, [](QWebEngineNavigationRequest& request) {
                if (request.navigationType() != QWebEngineNavigationRequest::TypedNavigation &&
                    !framework::PageMayNavigateTo(request.url()))
                    request.reject();
            });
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
        const bool madeAddress =
            url.isLocalFile() && !framework::ShownFromFileUrl(framework::LocalPathOf(url));
        view_->load(madeAddress ? addresses_.Make(framework::LocalPathOf(url)) : url);
    }

private:
    framework::LocalPageAddresses addresses_;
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
    framework::RegisterLocalPageScheme();
    return new (std::nothrow) EngineView(parent);
}

static_assert(
    std::is_same_v<decltype(&TagpadCreateBrowserEngineView), TagpadCreateBrowserEngineViewFunction>,
    "the entry that TWebBrowser looks up has this very type");
