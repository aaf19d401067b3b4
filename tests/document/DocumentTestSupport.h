// What the document's tests share: a window holding an editor pane, real files, errors caught
// for their message, and file dialogs answered the way a user would.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Errors.h"
#include "Files.h"
#include "Form.h"
#include "Memo.h"

namespace doctest {

inline QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string Path(const QString& path) {
    return path.toStdString();
}

// A file's bytes, or a null array when it can't be read.
inline QByteArray ReadFile(const QString& path) {
    try {
        return Bytes(framework::ReadFileBytes(Path(path)));
    } catch (const framework::Exception&) {
        return QByteArray();
    }
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(Path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) ==
                         static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}

// The message of the framework error that `action` raises; empty when it raises none.
template <class Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const framework::Exception& error) {
        return error.Message();
    }
    return {};
}

// Types `text` into `widget` as a keyboard layout for its script would: one key press per
// character, carrying the character (QTest's own key clicks know only Latin-1). A character
// beyond the Basic Multilingual Plane comes, as from an input method, committed whole.
inline void Type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, 2));
            QApplication::sendEvent(widget, &commit);
            ++i;
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(text[i]));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(text[i]));
        QApplication::sendEvent(widget, &release);
    }
}

// A window with one editor pane and a line edit after it in the tab order.
class PaneForm : public framework::TForm {
public:
    PaneForm() : TForm("Tagpad"), memo(*this), next(new QLineEdit(ClientArea())) {
        memo.SetBounds(0, 0, 400, 300);
        next->setGeometry(0, 310, 200, 20);
    }
    framework::TMemo memo;
    QLineEdit* next;
};

// What a test saw of a file dialog that it answered.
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
};

// Answers the next modal file dialog as a user would: types `name` into its name box and
// confirms, or cancels when there is no name. A dialog that doesn't close on confirmation is
// cancelled on the next look and the answer counts as failed.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::optional<QString> name) : name_(std::move(name)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(10);
    }

    bool answered() const { return answered_ && !stuck_; }
    const DialogSeen& seen() const { return seen_; }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (answered_) {
            if (!confirmed_ || !confirmed_->isVisible()) {
                timer_.stop();  // closed, as it should
            } else if (auto* open = qobject_cast<QDialog*>(modal)) {
                stuck_ = true;  // a question on top, or the dialog still open
                open->reject();
            }
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen_.title = dialog->windowTitle();
        seen_.acceptLabel = dialog->labelText(QFileDialog::Accept);
        seen_.nameBox = nameBox ? nameBox->text() : QString();
        seen_.directory = dialog->directory().absolutePath();
        seen_.nameFilters = dialog->nameFilters();
        seen_.defaultSuffix = dialog->defaultSuffix();
        seen_.acceptMode = dialog->acceptMode();
        seen_.fileMode = dialog->fileMode();
        seen_.options = dialog->options();
        seen_.modal = dialog->isModal();
        seen_.sizeGrip = dialog->isSizeGripEnabled();
        seen_.parent = dialog->parentWidget();
        answered_ = true;
        if (!name_ || !nameBox) {
            timer_.stop();
            dialog->reject();
            return;
        }
        // Typed with the focus in the name box, as a user does: without it, the dialog puts
        // back the name it selects in its file list whenever that list finishes loading.
        nameBox->setFocus();
        if (!dialog->isActiveWindow() || !nameBox->hasFocus()) {
            answered_ = false;  // look again at the next tick
            return;
        }
        nameBox->setText(*name_);
        confirmed_ = dialog;
        // As the dialog's own button does, from the event loop, so that this timer can see a
        // question that the confirmation might raise.
        QMetaObject::invokeMethod(
            dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    }

    std::optional<QString> name_;
    QTimer timer_;
    QPointer<QFileDialog> confirmed_;
    DialogSeen seen_;
    bool answered_ = false;
    bool stuck_ = false;
};

// Names of a folder's entries but "." and "..".
inline QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

}  // namespace doctest
