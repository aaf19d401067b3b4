// The browser engine module: the only code of the program that links the engine.
#include "WebBrowserEngine.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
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
#include "PreviewPage.h"

namespace {

// How long a page's scripts have to answer when its window closes before it counts as hung.
constexpr int kAnswerMs = 1000;

class EngineView final : public framework::BrowserEngineView {
public:
    explicit EngineView(QWidget* parent)
        : profile_(new QWebEngineProfile), view_(new QWebEngineView(parent)) {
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

    void Load(const QUrl& url, const QString& textEncoding) override {
        // A page whose dialog waits for an answer can't be sent elsewhere: the new one goes in
        // a page of its own and shows at once. A hung page is gone already (Pause), and a
        // crashed one starts a new render process with the load.
        if (page_->Asking())
            NewPage();
        message_->hide();
        const QByteArray path = url.isLocalFile() ? framework::LocalPathOf(url) : QByteArray();
        const bool madeAddress = url.isLocalFile() && !framework::ShownFromFileUrl(path);
        addresses_.SetTextEncoding(textEncoding);
        page_->LoadDocument(madeAddress ? addresses_.Shown(path) : url, textEncoding);
    }

    void Pause() override {
        framework::PreviewPage* const page = page_;
        page->FreezeOrElse(kAnswerMs, [this, page] {
            if (page == page_)
                NewPage();
        });
    }

    void Resume() override {
        if (page_->lifecycleState() == QWebEnginePage::LifecycleState::Frozen)
            page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }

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
        // A link, a form or a script that would take the page away from local files leaves it
        // where it is; the program's own navigations go anywhere they are sent.
        QObject::connect(
            page_, &QWebEnginePage::navigationRequested, [](QWebEngineNavigationRequest& request) {
                if (request.navigationType() != QWebEngineNavigationRequest::TypedNavigation &&
                    !framework::PageMayNavigateTo(request.url()))
                    request.reject();
            });
        // Keys go to the page shown, as in a browser after it navigates: a new document may come
        // with a new render process and the widget that takes its keys.
        QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this] {
            SweepAccessibleLeftovers();
            if (view_->isVisible()) {
                view_->setFocus();
                TellFocusToScreenReader();
            }
        });
        view_->setPage(page_);
    }

    // The widget that takes the page's keys is the engine's own, which a screen reader can't
    // place in the window (it is none of the view's accessible children) and so doesn't follow
    // the focus into: it is told that the focus is on what has it in the page, the document
    // itself once a page has loaded, as a browser tells it.
    void TellFocusToScreenReader() {
        if (!QAccessible::isActive() || !view_->hasFocus())
            return;
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(view_);
        if (QAccessibleInterface* focused = view ? view->focusChild() : nullptr) {
            QAccessibleEvent event(focused, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }

    // While a screen reader runs, the engine gives each node of a page's accessible tree an
    // object of its own, the tree's root a child of the view, and leaves them there when the
    // tree goes: each page shown would leave hundreds behind, for the life of the program. Once
    // the next page has loaded, those of trees that are gone (no accessible interface is left
    // for their root) go too.
    void SweepAccessibleLeftovers() {
        const QObjectList children = view_->children();
        for (QObject* child : children)
            if (child->metaObject() == &QObject::staticMetaObject &&
                !QAccessible::queryAccessibleInterface(child))
                delete child;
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

    framework::LocalPageAddresses addresses_;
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
    framework::RegisterLocalPageScheme();
    return new (std::nothrow) EngineView(parent);
}

static_assert(
    std::is_same_v<decltype(&TagpadCreateBrowserEngineView), TagpadCreateBrowserEngineViewFunction>,
    "the entry that TWebBrowser looks up has this very type");
