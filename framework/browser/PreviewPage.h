// One page shown in the preview, kept from holding the program: its dialogs (alert, confirm,
// prompt, the question before leaving the page) hold the page alone, never the preview window
// (which closes them as it closes) nor the main window, show only while the preview window has
// the keyboard, and from the third in a row the user may stop them; the program's own
// navigation never asks before leaving; whatever the page asks permission for is refused at
// once; it shows no file dialog; its scripts can't reach the clipboard; its documents make no
// peer connection; its window's name is never carried to the next document. The next preview
// loads in the same page unless one of its dialogs waits for an answer; a page that is done
// with is dropped with its render process, however busy or hung its scripts are (see Retire).
// A hidden page is frozen, or dropped when it is hung (see FreezeOrElse).
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>
#include <functional>
#include <memory>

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
    // Freezes the hidden page (its timers and scripts held, the page itself kept) once its
    // scripts answer; `hung` runs instead when they haven't answered within `ms` and the page
    // is still hidden.
    void FreezeOrElse(int ms, std::function<void()> hung);
    // Whether one of the page's dialogs waits for the user's answer.
    bool Asking() const { return !open_.isEmpty(); }
    // Loads the next document shown in the page, whose dialogs start afresh: the user's stop
    // was for the document before. A document that names no character set is read in
    // `textEncoding`.
    void LoadDocument(const QUrl& url, const QString& textEncoding);
    ~PreviewPage() override;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultText,
                          QString* result) override;
    // Refused without showing anything: a file dialog of the page's would look like the
    // program's own, and a file picked in it would be the page's to read or empty.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { alert, confirm, prompt };
    // Shows one dialog of the page and waits for the user's answer without blocking any other
    // window; false when the page's dialogs are stopped or the dialog was not accepted.
    bool Ask(Kind kind, const QString& message, const QString& defaultText, QString* result);
    void RefusePermission(const QUrl& origin, Feature feature);
    // Whether the preview window, or a dialog over it, has the keyboard.
    bool PreviewHasKeyboard() const;
    // Shows `dialog` once the preview window has the keyboard, at once if it has.
    void ShowWhenPreviewHasKeyboard(QDialog* dialog);
    // Closes the page's open dialogs, each answered as cancelled.
    void CloseDialogs();
    // Keeps the page's view from taking input while one of its dialogs is open, and lets it
    // take input again once none is.
    void HoldPageWhileAsking();

    QWidget* window_;
    QList<QPointer<QDialog>> open_;  // the page's dialogs on the stack, innermost last
    bool stopped_ = false;           // by the user, or for good once the page is retired
    int inARow_ = 0;
    QElapsedTimer sinceLastClosed_;
    std::function<void()> whenIdle_;
    // From the program's navigation on until the next document starts to load: the question
    // before leaving the page is answered "leave" without being asked.
    bool leaving_ = false;
    QPointer<QWidget> held_;  // the view that takes no input while a dialog is open
    // False from the page's destruction on, when the engine still answers its pending scripts.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace framework
