// The browser engine module: the only code of the program that links the engine.
#include "WebBrowserEngine.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <new>
#include <type_traits>

namespace {

class EngineView final : public framework::BrowserEngineView {
public:
    explicit EngineView(QWidget* parent)
        : profile_(new QWebEngineProfile),
          page_(new QWebEnginePage(profile_)),
          view_(new QWebEngineView(parent)) {
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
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
    void Load(const QUrl& url) override { view_->load(url); }

private:
    QWebEngineProfile* profile_;
    QWebEnginePage* page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace

extern "C" Q_DECL_EXPORT framework::BrowserEngineView* TagpadCreateBrowserEngineView(
    QWidget* parent) {
    return new (std::nothrow) EngineView(parent);
}

static_assert(
    std::is_same_v<decltype(&TagpadCreateBrowserEngineView), TagpadCreateBrowserEngineViewFunction>,
    "the entry that TWebBrowser looks up has this very type");
