#include "WebBrowser.h"

#include <malloc.h>
#include <unistd.h>

#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QList>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "AnsiQt.h"
#include "BrowserEngineFiles.h"
#include "CodePage.h"
#include "Errors.h"
#include "Form.h"
#include "PreviewProcess.h"
#include "WebBrowserEngine.h"
#include "WebBrowserUrl.h"

// Qt's own setter of the context that every later context shares with (exported by Qt's GUI
// library for its other modules, the browser engine among them, but declared in no public header).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace framework {

namespace {

// How long after the preview window closes the engine has done freeing what the page used.
constexpr int kFreedWithinMs = 500;

// The engine's flags as the engine splits them: at spaces, except within double quotes.
QList<QByteArray> ChromiumFlags() {
    QList<QByteArray> flags;
    QByteArray flag;
    bool quoted = false, any = false;
    for (const char c : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                flags.append(std::exchange(flag, {}));
            any = false;
        } else {
            flag += c;
            any = true;
        }
    }
    if (any)
        flags.append(flag);
    return flags;
}

void SetChromiumFlags(const QList<QByteArray>& flags) {
    QByteArray joined;
    for (const QByteArray& flag : flags) {
        if (!joined.isEmpty())
            joined += ' ';
        joined += flag.contains(' ') ? '"' + flag + '"' : flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", joined);
}

void AppendChromiumFlag(const QByteArray& flag) {
    QList<QByteArray> flags = ChromiumFlags();
    if (!flags.contains(flag))
        SetChromiumFlags(flags << flag);
}

bool ChromiumFlagGiven(const QByteArray& flag) {
    for (const QByteArray& given : ChromiumFlags())
        if (given == flag || given.startsWith(flag + '='))
            return true;
    return false;
}

// Adds `item` to the comma-separated list of `flag` (the engine reads only the last of each
// flag): the list the user gave keeps its items, and goes last.
void AppendToChromiumList(const QByteArray& flag, const QByteArray& item) {
    QList<QByteArray> flags = ChromiumFlags();
    QList<QByteArray> items;
    for (qsizetype i = 0; i < flags.size();)
        if (flags[i].startsWith(flag + '=')) {
            items += flags.takeAt(i).mid(flag.size() + 1).split(',');
        } else {
            ++i;
        }
    items.removeAll(QByteArray());
    if (!items.contains(item))
        items.append(item);
    SetChromiumFlags(flags << flag + '=' + items.join(','));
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

BrowserEngineHome engineHome = BrowserEngineHome::here;

// The folder of the engine module and the preview program: the installed program's library
// folder, found from the program's own folder so that the installation can move (the preview
// program is in it itself); a program run from the build tree takes the one the build made,
// and only such a program, so that an installed one never loads a build's.
QString EngineFolder() {
    const QString program = QCoreApplication::applicationDirPath();
    const QString buildTree = QFileInfo(QStringLiteral(TAGPAD_BUILD_TREE)).canonicalFilePath();
    if (IsWithin(program, buildTree))
        return QStringLiteral(TAGPAD_BROWSER_ENGINE_BUILT_DIR);
    if (engineHome == BrowserEngineHome::servingAs)
        return program;
    return QDir::cleanPath(program + "/" + TAGPAD_BROWSER_ENGINE_INSTALLED_DIR);
}

QString EngineModule() {
    return EngineFolder() + "/" + TAGPAD_BROWSER_ENGINE_FILE;
}

// What the engine needs on disk, checked without loading or starting any of it.
QString FindEngine() {
    const QString helper = HelperProgram();
    if (!QFileInfo(helper).isExecutable())
        throw EOleError("Cannot find the browser engine's program \"" + FromQString(helper) + "\"");
    const QString module = EngineModule();
    if (!QFileInfo(module).isFile())
        throw EOleError("Cannot find the browser engine's module \"" + FromQString(module) + "\"");
    if (engineHome == BrowserEngineHome::apart && !QFileInfo(PreviewProgram()).isExecutable())
        throw EOleError("Cannot find the browser engine's program \"" +
                        FromQString(PreviewProgram()) + "\"");
    return module;
}

// The context that the engine's and the preview window's GL contexts share, made right before
// the engine loads, once; none where the machine has no usable OpenGL.
//
// The engine draws pages in a thread of its own and hands them to the preview window as
// textures, so its contexts and the window's must share with one global context. Qt makes that
// context at start-up when Qt::AA_ShareOpenGLContexts is set before the application exists,
// which maps the whole GL driver (Mesa, LLVM) into a program that may never preview. Made here
// instead, it is the same context shared by the same contexts, because nothing makes or looks
// for a GL context before this point: the program's windows are drawn by Qt's raster engine,
// and the preview window gets its GL surface only with the engine's view, after this. The engine
// reads the global context when it loads (and warns without one) and when it starts; the
// window's compositor takes it as the context to share with when it is made. The attribute
// itself only asks Qt's GL widgets (which the program has none of) to share, and can't be set
// once the application exists, so it stays unset.
void ShareGraphicsContext() {
    static bool tried = false;
    if (tried || QOpenGLContext::globalShareContext())
        return;
    tried = true;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    // Qt runs the routines at exit last registered first: the engine's own, registered when it
    // starts, shuts it down before this one deletes the context.
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

}  // namespace

void SetBrowserEngineHome(BrowserEngineHome home) {
    engineHome = home;
}
QString PreviewProgram() {
    return EngineFolder() + "/" + TAGPAD_PREVIEW_PROGRAM_FILE;
}

void RunBrowserEngineApart() {
    SetBrowserEngineHome(BrowserEngineHome::apart);
}

void PrepareBrowserEngine() {
    // The engine's own log (its pages' console, its set-up, Chromium's messages) stays off the
    // terminal unless the user asks for it the standard ways: QT_LOGGING_RULES, which Qt applies
    // over these rules, or Chromium's own flags in QTWEBENGINE_CHROMIUM_FLAGS.
    QLoggingCategory::setFilterRules(QStringLiteral("js=false\nqt.webengine*=false"));
    if (!ChromiumFlagGiven("--log-level") && !ChromiumFlagGiven("--enable-logging"))
        AppendChromiumFlag("--log-level=3");
    // On Linux the engine gives a screen reader nothing of a page, only an empty document,
    // unless this is set; set, it builds a page's accessible tree while Qt's accessibility is
    // on, that is while a screen reader (or another assistive client) has turned it on, as a
    // browser does. A value the user gave stays.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // The engine's sandbox refuses to run as root; a user's run keeps it.
    if (geteuid() == 0)
        AppendChromiumFlag("--no-sandbox");
    // No way out of a page. A proxy closes only what goes by it, so each door is closed
    // where the engine decides it too. Given last, these win over any of the user's. (The
    // preview program has a network of its own besides, where it can: PreviewNetwork.h.)
    // Peer connections send UDP only through a proxy, and the one proxy is at port 0, which no
    // process can listen on, so their TCP fails too; loopback, which the engine otherwise never
    // sends through a proxy, goes by it as well. The engine loads nothing else through it: the
    // preview shows local files alone.
    AppendChromiumFlag("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    AppendChromiumFlag("--proxy-server=127.0.0.1:0");
    AppendChromiumFlag("--proxy-bypass-list=<-loopback>");
    // No name is looked up for a page (a peer connection's servers and candidates, hints),
    // since a name is a message to the network's resolvers.
    AppendChromiumFlag("--host-resolver-rules=MAP * ~NOTFOUND");
    // No QUIC: WebTransport, which doesn't go by a proxy, is not there for a page, nor QUIC
    // for anything else.
    AppendChromiumFlag("--disable-quic");
    AppendToChromiumList("--disable-blink-features", "WebTransport");
    // No peer connection names its host on the local network, which would have the engine
    // answer multicast DNS there.
    AppendToChromiumList("--disable-features", "WebRtcHideLocalIpsWithMdns");
}

class TWebBrowser::Impl : public QObject {
public:
    explicit Impl(QString modulePath) : module(std::move(modulePath)) {}

    // A page goes on running while its window is hidden, and a hung one would keep a core
    // busy: closing the window stops it until the window shows again. A window the system
    // hides (minimised) keeps its page running.
    bool eventFilter(QObject* window, QEvent* event) override {
        if (!engine || event->spontaneous())
            return false;
        if (event->type() == QEvent::Hide) {
            engine->Pause();
            ReturnFreedMemory(static_cast<QWidget*>(window));
        } else if (event->type() == QEvent::Show)
            engine->Resume();
        return false;
    }

    // Of what the engine used to show a page and has freed, the C library keeps tens of
    // megabytes for the program's later use; while the preview is closed they go back to the
    // system, so that what the program holds doesn't swing with what the engine last used.
    static void ReturnFreedMemory(QWidget* window) {
        QTimer::singleShot(kFreedWithinMs, window, [window] {
            if (!window->isVisible())
                malloc_trim(0);
        });
    }

    const QString module;
    std::unique_ptr<BrowserEngineView> engine;
    // Where the engine runs apart: the preview program, which shows the form too.
    std::unique_ptr<PreviewProcess> apart;
    TForm* owner = nullptr;
};

TWebBrowser::TWebBrowser(TForm& owner)
    : TControl(owner, new QWidget), impl_(std::make_unique<Impl>(FindEngine())) {
    auto* fill = new QVBoxLayout(owner.Widget());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Widget());
    (new QVBoxLayout(Widget()))->setContentsMargins(0, 0, 0, 0);
    owner.Widget()->installEventFilter(impl_.get());
    if (engineHome == BrowserEngineHome::apart) {
        impl_->apart = std::make_unique<PreviewProcess>(PreviewProgram(), Widget());
        impl_->owner = &owner;
        owner.ShowElsewhere(impl_->apart.get());
    }
}

// The engine's view goes first, while the module that made it is still loaded (it stays so).
// The preview program ends with the control.
TWebBrowser::~TWebBrowser() {
    if (impl_->owner)
        impl_->owner->ShowElsewhere(nullptr);
}

bool TWebBrowser::Active() const {
    return impl_->apart ? impl_->apart->BrowserActive() : impl_->engine != nullptr;
}

void TWebBrowser::Activate() {
    if (impl_->apart) {
        impl_->apart->ActivateBrowser();
        return;
    }
    if (Active())
        return;
    if (!ResourcesFound())
        throw EOleError("OLE control activation failed");
    // Without OpenGL the engine's module draws with Qt's software scene graph instead.
    ShareGraphicsContext();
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
    if (impl_->apart) {
        impl_->apart->Navigate(url);
        return;
    }
    Activate();
    // The program writes its files in its code page, so a page that names no character set is
    // read in it, as the editor shows it.
    impl_->engine->Load(BrowserUrl(url), QString::fromStdString(AnsiCodePage::Current().Name()));
}

}  // namespace framework
