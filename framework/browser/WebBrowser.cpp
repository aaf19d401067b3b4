#include "WebBrowser.h"

#include <unistd.h>

#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "AnsiQt.h"
#include "Errors.h"
#include "Form.h"
#include "WebBrowserEngine.h"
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

bool IsWithin(const QString& path, const QString& folder) {
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + '/'));
}

// The engine module: in the installed program's library folder, found from the program's own
// folder so that the installation can move; a program run from the build tree takes the one
// the build made, and only such a program, so that an installed one never loads a build's.
QString EngineModule() {
    const QString program = QCoreApplication::applicationDirPath();
    const QString buildTree = QFileInfo(QStringLiteral(TAGPAD_BUILD_TREE)).canonicalFilePath();
    const QString folder = IsWithin(program, buildTree)
                               ? QStringLiteral(TAGPAD_BROWSER_ENGINE_BUILT_DIR)
                               : program + "/" + TAGPAD_BROWSER_ENGINE_INSTALLED_DIR;
    return QDir::cleanPath(folder + "/" + TAGPAD_BROWSER_ENGINE_FILE);
}

// What the engine needs on disk, checked without loading any of it.
QString FindEngine() {
    const QString helper = HelperProgram();
    if (!QFileInfo(helper).isExecutable())
        throw EOleError("Cannot find the browser engine's program \"" + FromQString(helper) + "\"");
    const QString module = EngineModule();
    if (!QFileInfo(module).isFile())
        throw EOleError("Cannot find the browser engine's module \"" + FromQString(module) + "\"");
    return module;
}

}  // namespace

void PrepareBrowserEngine() {
    // Set before the application object exists: the engine, loaded later, draws through the
    // GL context that the application then shares.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's sandbox refuses to run as root; a user's run keeps it.
    if (geteuid() == 0)
        AppendChromiumFlag("--no-sandbox");
    // The engine writes its whole set-up to the terminal as it starts. QT_LOGGING_RULES, read
    // after these rules, still turns it on for whoever asks.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
}

class TWebBrowser::Impl {
public:
    explicit Impl(QString modulePath) : module(std::move(modulePath)) {}

    const QString module;
    std::unique_ptr<BrowserEngineView> engine;
};

TWebBrowser::TWebBrowser(TForm& owner)
    : TControl(owner, new QWidget), impl_(std::make_unique<Impl>(FindEngine())) {
    auto* fill = new QVBoxLayout(owner.ClientArea());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Widget());
    (new QVBoxLayout(Widget()))->setContentsMargins(0, 0, 0, 0);
}

// The engine's view goes first, while the module that made it is still loaded (it stays so).
TWebBrowser::~TWebBrowser() = default;

bool TWebBrowser::Active() const {
    return impl_->engine != nullptr;
}

void TWebBrowser::Activate() {
    if (Active())
        return;
    if (!ResourcesFound())
        throw EOleError("OLE control activation failed");
    // Loaded for good: the engine can't be unloaded from a running program.
    QLibrary module(impl_->module);
    const auto create = reinterpret_cast<TagpadCreateBrowserEngineViewFunction>(
        module.resolve(TAGPAD_BROWSER_ENGINE_ENTRY));
    if (!create)
        throw EOleError("OLE control activation failed");
    impl_->engine.reset(create(Widget()));
    if (!impl_->engine)
        throw EOleError("OLE control activation failed");
    QWidget* view = impl_->engine->View();
    Widget()->layout()->addWidget(view);
    Widget()->setFocusProxy(view);
    view->show();
}

void TWebBrowser::Navigate(const std::string& url) {
    Activate();
    impl_->engine->Load(BrowserUrl(url));
}

}  // namespace framework
