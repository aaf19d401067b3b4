#include "PreviewPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <utility>

namespace framework {

namespace {

// A dialog that opens this soon after the page's last one closed follows it in a row.
constexpr qint64 kInARowMs = 1000;
// From this dialog in a row on, the user is offered to stop the page's dialogs.
constexpr int kOfferStopFrom = 3;

// Run first in every frame of the page, in the page's own world: the page's copy and cut
// handlers never run, so no page swaps what the user copies; a copy or cut not asked for by the
// user's own key (or the context menu) copies nothing; and the page's copy and cut commands
// are refused, since the engine lets them write the clipboard after any click.
constexpr char kClipboardGuard[] = R"((() => {
    let userAsked = false;
    addEventListener('keydown', e => {
        if (!e.isTrusted)
            return;
        const key = e.key.toLowerCase();
        userAsked = (e.ctrlKey && ['c', 'x', 'insert'].includes(key)) ||
            (e.shiftKey && key === 'delete');
    }, true);
    // Until the key is let go: the engine may run the copy after a task of the page's own.
    addEventListener('keyup', e => { if (e.isTrusted) userAsked = false; }, true);
    addEventListener('contextmenu', e => { if (e.isTrusted) userAsked = true; }, true);
    addEventListener('mousedown', e => { if (e.isTrusted) userAsked = false; }, true);
    for (const type of ['copy', 'cut'])
        addEventListener(type, e => {
            e.stopImmediatePropagation();
            if (!userAsked)
                e.preventDefault();
            userAsked = false;
        }, true);
    const execCommand = Document.prototype.execCommand;
    Object.defineProperty(Document.prototype, 'execCommand', {
        value: function (command, ...rest) {
            return /^\s*(copy|cut)\s*$/i.test(command) ? false
                                                      : execCommand.call(this, command, ...rest);
        },
    });
})())";

// Marks a dialog that the program closed, not the user.
constexpr char kClosedByProgram[] = "tagpadClosedByProgram";

// Run first in the page's own document: the name its window was given by the page shown before
// (which keeps it across navigations) is gone, so that nothing passes from one page to the next.
constexpr char kNameGuard[] = "window.name = '';";

// Run first in every frame of the page: no peer connection. Even with no way out, each would
// keep sockets open to the network, which the engine binds before it knows it has no use for
// them.
constexpr char kPeerConnectionGuard[] =
    "for (const name of ['RTCPeerConnection', 'webkitRTCPeerConnection']) delete self[name];";

// The question the engine asks before a page that wants it is left, in the words the engine
// gives it.
QString LeaveQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace

PreviewPage::PreviewPage(QWebEngineProfile* profile, QWidget* window)
    : QWebEnginePage(profile), window_(window) {
    // No script of the page reads or writes the clipboard (the user's own copy and paste in
    // the page still work); the guard closes the copy command's way round.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    QWebEngineScript guard;
    guard.setName(QStringLiteral("clipboard guard"));
    guard.setSourceCode(QString::fromLatin1(kClipboardGuard));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    scripts().insert(guard);
    QWebEngineScript peers;
    peers.setName(QStringLiteral("peer connection guard"));
    peers.setSourceCode(QString::fromLatin1(kPeerConnectionGuard));
    peers.setInjectionPoint(QWebEngineScript::DocumentCreation);
    peers.setWorldId(QWebEngineScript::MainWorld);
    peers.setRunsOnSubFrames(true);
    scripts().insert(peers);
    QWebEngineScript name;
    name.setName(QStringLiteral("name guard"));
    name.setSourceCode(QString::fromLatin1(kNameGuard));
    name.setInjectionPoint(QWebEngineScript::DocumentCreation);
    name.setWorldId(QWebEngineScript::MainWorld);
    name.setRunsOnSubFrames(false);
    scripts().insert(name);
    connect(this, &QWebEnginePage::loadStarted, this, [this] { leaving_ = false; });
    window_->installEventFilter(this);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            &PreviewPage::RefusePermission);
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

PreviewPage::~PreviewPage() {
    *alive_ = false;
}

void PreviewPage::FreezeOrElse(int ms, std::function<void()> hung) {
    // A script of the program's own world runs only when the page's scripts let the renderer's
    // thread go: its answer tells a page that can be frozen from a hung one.
    const auto answered = std::make_shared<bool>(false);
    runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                  [this, alive = alive_, answered](const QVariant&) {
                      *answered = true;
                      if (*alive && !isVisible())
                          setLifecycleState(LifecycleState::Frozen);
                  });
    QTimer::singleShot(ms, this, [this, answered, hung = std::move(hung)] {
        if (!*answered && !isVisible())
            hung();
    });
}

void PreviewPage::RefusePermission(const QUrl& origin, Feature feature) {
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
}

void PreviewPage::CloseDialogs() {
    for (const QPointer<QDialog>& dialog : QList(open_))
        if (dialog) {
            dialog->setProperty(kClosedByProgram, true);
            dialog->reject();
        }
}

bool PreviewPage::eventFilter(QObject* watched, QEvent* event) {
    // The window closed (not hidden by the system, as when minimised): so do its dialogs.
    if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous())
        CloseDialogs();
    return false;
}

QStringList PreviewPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

void PreviewPage::Retire(std::function<void()> whenIdle) {
    stopped_ = true;
    whenIdle_ = std::move(whenIdle);
    CloseDialogs();
    if (open_.isEmpty())
        QTimer::singleShot(0, this, [this] { whenIdle_(); });
}

void PreviewPage::LoadDocument(const QUrl& url, const QString& textEncoding) {
    stopped_ = false;
    inARow_ = 0;
    settings()->setDefaultTextEncoding(textEncoding);
    leaving_ = true;
    load(url);
}

void PreviewPage::javaScriptAlert(const QUrl&, const QString& message) {
    Ask(Kind::alert, message, QString(), nullptr);
}

bool PreviewPage::javaScriptConfirm(const QUrl&, const QString& message) {
    // The user asked for the next preview: it goes without waiting for an answer.
    if (leaving_ && message == LeaveQuestion())
        return true;
    return Ask(Kind::confirm, message, QString(), nullptr);
}

bool PreviewPage::javaScriptPrompt(const QUrl&, const QString& message, const QString& defaultText,
                                   QString* result) {
    return Ask(Kind::prompt, message, defaultText, result);
}

bool PreviewPage::Ask(Kind kind, const QString& message, const QString& defaultText,
                      QString* result) {
    if (stopped_ || !window_->isVisible())
        return false;
    inARow_ =
        sinceLastClosed_.isValid() && sinceLastClosed_.elapsed() < kInARowMs ? inARow_ + 1 : 1;
    // A window of its own over the preview window, holding the page alone (which takes no input
    // meanwhile): the main window goes on taking input, the preview window can be closed, which
    // closes the dialog, and the wait below is an event loop of its own, so nothing else waits
    // for the answer.
    auto* dialog = new QDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(QStringLiteral("Сообщение страницы"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(message, dialog);
    text->setTextFormat(Qt::PlainText);  // the page's words, never markup
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    QLineEdit* answer = nullptr;
    if (kind == Kind::prompt) {
        answer = new QLineEdit(defaultText, dialog);
        layout->addWidget(answer);
    }
    QCheckBox* stop = nullptr;
    if (inARow_ >= kOfferStopFrom) {
        stop = new QCheckBox(QStringLiteral("Больше не показывать окна этой страницы"), dialog);
        layout->addWidget(stop);
    }
    auto* buttons =
        new QDialogButtonBox(kind == Kind::alert ? QDialogButtonBox::Ok
                                                 : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                             dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    QEventLoop wait;
    connect(dialog, &QDialog::finished, &wait, &QEventLoop::quit);
    open_.append(dialog);
    HoldPageWhileAsking();
    ShowWhenPreviewHasKeyboard(dialog);
    wait.exec();
    open_.removeOne(dialog);
    HoldPageWhileAsking();
    // The user answered it: the preview window takes the keyboard back, as from any dialog
    // over it, and a dialog that follows shows at once.
    if (!dialog->property(kClosedByProgram).toBool() && window_->isVisible())
        window_->activateWindow();
    const bool accepted = dialog->result() == QDialog::Accepted;
    if (stop && stop->isChecked())
        stopped_ = true;
    if (accepted && answer && result)
        *result = answer->text();
    delete dialog;
    sinceLastClosed_.start();
    if (whenIdle_ && open_.isEmpty())
        QTimer::singleShot(0, this, [this] { whenIdle_(); });
    return accepted && !whenIdle_;
}

bool PreviewPage::PreviewHasKeyboard() const {
    const QWidget* active = QApplication::activeWindow();
    return active && (active == window_ ||
                      (active->parentWidget() && active->parentWidget()->window() == window_));
}

void PreviewPage::ShowWhenPreviewHasKeyboard(QDialog* dialog) {
    // A dialog that came up while the user works in another window would take the keys meant
    // for it: it waits until the user comes to the preview window.
    if (PreviewHasKeyboard()) {
        dialog->show();
        return;
    }
    auto* waiting = new QObject(dialog);
    connect(qApp, &QGuiApplication::focusWindowChanged, waiting, [this, dialog, waiting] {
        if (!PreviewHasKeyboard() || !open_.contains(dialog))
            return;
        waiting->deleteLater();
        dialog->show();
    });
}

void PreviewPage::HoldPageWhileAsking() {
    if (!open_.isEmpty()) {
        // The view that shows the page, kept: the page may be put out of it meanwhile (the next
        // preview in a page of its own), and the view must take input again all the same.
        if (!held_)
            held_ = QWebEngineView::forPage(this);
        if (held_)
            held_->setEnabled(false);
        return;
    }
    if (!held_)
        return;
    held_->setEnabled(true);
    if (held_->window()->isActiveWindow())
        held_->setFocus();
    held_ = nullptr;
}

}  // namespace framework
