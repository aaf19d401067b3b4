#include "PreviewPage.h"

#include <QCheckBox>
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

void PreviewPage::Retire(std::function<void()> whenIdle) {
    stopped_ = true;
    whenIdle_ = std::move(whenIdle);
    for (const QPointer<QDialog>& dialog : std::as_const(open_))
        if (dialog)
            dialog->reject();
    if (open_.isEmpty())
        QTimer::singleShot(0, this, [this] { whenIdle_(); });
}

void PreviewPage::LoadDocument(const QUrl& url, const QString& textEncoding) {
    stopped_ = false;
    inARow_ = 0;
    settings()->setDefaultTextEncoding(textEncoding);
    load(url);
}

void PreviewPage::javaScriptAlert(const QUrl&, const QString& message) {
    Ask(Kind::alert, message, QString(), nullptr);
}

bool PreviewPage::javaScriptConfirm(const QUrl&, const QString& message) {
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
    // Modal to the preview window only: the main window goes on taking input meanwhile, and
    // the wait below is an event loop of its own, so nothing else waits for the answer.
    auto* dialog = new QDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::WindowModal);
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
    dialog->open();
    wait.exec();
    open_.removeOne(dialog);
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

}  // namespace framework
