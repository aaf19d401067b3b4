// The browser engine module: the only code of the program that links the engine.
#include "WebBrowserEngine.h"

#include <QEvent>
#include <QLabel>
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
#include "PreviewPage.h"
#include "UntypedPage.h"

namespace {

class EngineView final : public framework::BrowserEngineView {
public:
    explicit EngineView(QWidget* parent)
        : profile_(new QWebEngineProfile), view_(new QWebEngineView(parent)) {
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
        message_ =
            new QLabel(QStringLiteral("Страница перестала показываться: браузер, который её "
                                      "показывал, завершился. Нажмите «Просмотр результата», чтобы "
                                      "показать её снова."),
                       view_);
        message_->setAlignment(Qt::AlignCenter);
        message_->setWordWrap(true);
        message_->setAutoFillBackground(true);
        message_->hide();
        view_->installEventFilter(&messageFitter_);
        NewPage();
    }
    ~EngineView() override {
        // The view goes before the pages, and the pages before their profile. The view may
        // have gone already with the window it was in.
        delete view_;
        delete page_;
        qDeleteAll(retired_);
        delete profile_;
    }

    QWidget* View() const override { return view_; }

    void Load(const QUrl& url) override {
        // Each page in a page of its own: whatever the last one does (a dialog open, a hung
        // script, a crash) the new one shows at once.
        NewPage();
        // A page whose name doesn't say it is one goes to the engine as HTML, its own address
        // kept for the page and for what it refers to.
        if (const std::optional<QByteArray> page = framework::UntypedLocalPage(url))
            page_->setContent(*page, QStringLiteral("text/html"), url);
        else
            page_->load(url);
    }

    void Stop() override { NewPage(); }

private:
    // Puts a new, empty page in the view; the one before is retired and goes with its render
    // process once none of its dialogs is on the stack.
    void NewPage() {
        message_->hide();
        if (QPointer<framework::PreviewPage> old = page_) {
            retired_.append(old);
            old->Retire([this, old] {
                retired_.removeOne(old);
                old->deleteLater();
            });
        }
        page_ = new framework::PreviewPage(profile_, view_->window());
        QObject::connect(
            page_, &QWebEnginePage::renderProcessTerminated, view_,
            [this, page = page_](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (page == page_ && status != QWebEnginePage::NormalTerminationStatus)
                    ShowMessage();
            });
        view_->setPage(page_);
    }

    void ShowMessage() {
        message_->setGeometry(view_->rect());
        message_->show();
        message_->raise();
    }

    // Keeps the message over the whole view.
    class MessageFitter : public QObject {
    public:
        explicit MessageFitter(EngineView& owner) : owner_(owner) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize)
                owner_.message_->setGeometry(owner_.view_->rect());
            return false;
        }

    private:
        EngineView& owner_;
    };

    QWebEngineProfile* profile_;
    QPointer<QWebEngineView> view_;
    framework::PreviewPage* page_ = nullptr;
    QList<framework::PreviewPage*> retired_;
    QLabel* message_;
    MessageFitter messageFitter_{*this};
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
