#include "WebBrowser.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "AnsiQt.h"
#include "Errors.h"
#include "Form.h"
#include "WebBrowserUrl.h"

namespace framework {

namespace {

void AppendChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

// The engine's helper program, where the engine itself looks for it. Without it the engine
// would end the whole program at its first page.
QString HelperProgram() {
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString name = QStringLiteral("/QtWebEngineProcess");
    const QString installed = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + name;
    if (QFileInfo(installed).isExecutable())
        return installed;
    return QCoreApplication::applicationDirPath() + name;
}

// The engine's resources (its pages, its strings), where the engine itself looks for them.
// Without them too the engine would end the whole program as it starts.
bool ResourcesFound() {
    const QString file = QStringLiteral("/qtwebengine_resources.pak");
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!fromEnvironment.isEmpty())
        return QFileInfo::exists(fromEnvironment + file);
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources" + file) ||
           QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::DataPath) + file) ||
           QFileInfo::exists(QCoreApplication::applicationDirPath() + file);
}

QWebEngineView* CreateView() {
    const QString helper = HelperProgram();
    if (!QFileInfo(helper).isExecutable())
        throw EOleError("Cannot find the browser engine's program \"" + FromQString(helper) + "\"");
    // A view without a page: the engine starts (its processes, its profile) at activation.
    return new QWebEngineView;
}

}  // namespace

void PrepareBrowserEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's sandbox refuses to run as root; a user's run keeps it.
    if (geteuid() == 0)
        AppendChromiumFlag("--no-sandbox");
}

class TWebBrowser::Impl {
public:
    explicit Impl(QWebEngineView* view) : view(view) {}
    ~Impl() {
        // The page goes before its profile, and the view before its page.
        delete view;
        delete page;
        delete profile;
    }

    QPointer<QWebEngineView> view;
    QWebEngineProfile* profile = nullptr;
    QWebEnginePage* page = nullptr;
};

TWebBrowser::TWebBrowser(TForm& owner)
    : TControl(owner, CreateView()),
      impl_(std::make_unique<Impl>(static_cast<QWebEngineView*>(Widget()))) {
    auto* fill = new QVBoxLayout(owner.ClientArea());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Widget());
    // Shown, an empty view would start the engine with its default profile.
    Widget()->hide();
}

TWebBrowser::~TWebBrowser() = default;

bool TWebBrowser::Active() const {
    return impl_->page != nullptr;
}

void TWebBrowser::Activate() {
    if (Active())
        return;
    if (!ResourcesFound())
        throw EOleError("OLE control activation failed");
    // Nothing of the user's pages is kept: no disk, no HTTP cache, so a file changed on disk
    // shows its new content at the next preview.
    impl_->profile = new QWebEngineProfile;
    impl_->profile->setHttpCacheType(QWebEngineProfile::NoCache);
    impl_->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    impl_->page = new QWebEnginePage(impl_->profile);
    impl_->view->setPage(impl_->page);
    impl_->view->show();
}

void TWebBrowser::Navigate(const std::string& url) {
    Activate();
    impl_->view->load(BrowserUrl(url));
}

}  // namespace framework
