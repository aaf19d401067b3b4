// Modal windows answered from a timer, as a user would answer them: message boxes recorded and
// closed, file dialogs typed into and confirmed or cancelled.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

// A message box as the user saw it.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat textFormat = Qt::AutoText;
    QWidget* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
};

// A file dialog as the user saw it, before answering.
struct DialogSeen {
    QString title;
    QString acceptLabel;
    QString nameBox;
    QString directory;
    QStringList nameFilters;
    QString defaultSuffix;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::Options options;
    bool modal = false;
    bool sizeGrip = false;
    QWidget* parent = nullptr;

    // The file it offered: its folder and the name in its name box; empty without a name.
    QString Offered() const;
};

// Answers every modal window that opens while it lives: each one goes to the next queued
// answer; a message box with no answer queued is recorded and closed with its OK button, any
// other window closed. A window still open after its answer is cancelled and counted as stuck.
// One made `untilAnswered` stops looking once its answers are given and their windows closed,
// leaving later windows to another answerer.
class ModalAnswerer {
public:
    using Answer = std::function<void(QWidget*)>;
    enum Span { whileAlive, untilAnswered };

    explicit ModalAnswerer(Span span = whileAlive);
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    void Then(Answer answer) { answers_.push_back(std::move(answer)); }

    // Whether every queued answer went to a window that then closed, and no other window came.
    bool AllAnswered() const { return answers_.empty() && unasked_ == 0 && stuck == 0; }

    // Waits until the answerer has looked for a modal window twice more, the events queued
    // before handled: the moment to check that no window came.
    bool LookedAgain();

    // What a message box shows.
    static SeenBox Record(QMessageBox* box);

    std::vector<SeenBox> boxes;
    int modalsAnswered = 0;
    int stuck = 0;
    int looks = 0;

private:
    void Poll();

    Span span_;
    QTimer timer_;
    QPointer<QWidget> last_;
    int looksSinceAnswer_ = 0;
    int unasked_ = 0;
    std::deque<Answer> answers_;
};

// A file dialog's answer: what it showed is kept in `seen` (when given); then `name` is typed
// into its name box with the focus there and confirmed, or the dialog is cancelled when `name`
// is empty.
ModalAnswerer::Answer AnswerFileDialog(QString name, DialogSeen* seen = nullptr);

// Whether the platform theme that QT_QPA_PLATFORMTHEME asks for, if any, is the one loaded
// (Qt goes on with its own without a word when it can't load it): its plugin is mapped.
bool AskedPlatformThemeLoaded();

// The next file dialog answered so, for a test that runs just one: `name` typed and confirmed,
// or the dialog cancelled when there is none.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::optional<QString> name)
        : answerer_(ModalAnswerer::untilAnswered) {
        answerer_.Then(AnswerFileDialog(name.value_or(QString()), &seen_));
    }
    // Whether a file dialog came, took the answer and closed, and no other window came.
    bool answered() const { return answerer_.AllAnswered(); }
    const DialogSeen& seen() const { return seen_; }

private:
    DialogSeen seen_;
    ModalAnswerer answerer_;
};

}  // namespace testsupport
