// One page shown in the preview, kept from holding the program: its dialogs (alert, confirm,
// prompt, the question before leaving the page) are modal to the preview window alone, never to
// the main window, and from the third in a row the user may stop them; whatever the page asks
// permission for is refused at once; its scripts can't reach the clipboard. A page is shown
// once: the next preview shows its page in a new one, and a page that is done with is dropped
// with its render process, however busy or hung its scripts are (see Retire).
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>
#include <functional>

class QDialog;

namespace framework {

class PreviewPage final : public QWebEnginePage {
public:
    // `window` is the preview window, which the page's dialogs are modal to.
    PreviewPage(QWebEngineProfile* profile, QWidget* window);

    // Closes the page's open dialogs and shows no more. `whenIdle` runs as soon as no dialog of
    // the page is on the stack any longer (at once when none is), from the event loop: only
    // then may the page be deleted, since a dialog's answer returns into the engine's call.
    void Retire(std::function<void()> whenIdle);

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultText,
                          QString* result) override;

private:
    enum class Kind { alert, confirm, prompt };
    // Shows one dialog of the page and waits for the user's answer without blocking any other
    // window; false when the page's dialogs are stopped or the dialog was not accepted.
    bool Ask(Kind kind, const QString& message, const QString& defaultText, QString* result);
    void RefusePermission(const QUrl& origin, Feature feature);

    QWidget* window_;
    QList<QPointer<QDialog>> open_;  // the page's dialogs on the stack, innermost last
    bool stopped_ = false;           // by the user, or for good once the page is retired
    int inARow_ = 0;
    QElapsedTimer sinceLastClosed_;
    std::function<void()> whenIdle_;
};

}  // namespace framework
