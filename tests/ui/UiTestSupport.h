// What the window tests share: the application object, a bare form, modal boxes and dialogs
// answered from a timer, files in a temporary folder.
#pragma once

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Form.h"

namespace ui_test {

// A test's main: the application object takes the place of QTest's plain QApplication.
#define TAGPAD_UI_TEST_MAIN(TestObject)                  \
    int main(int argc, char** argv) {                    \
        framework::TApplication application(argc, argv); \
        TestObject test;                                 \
        return QTest::qExec(&test, argc, argv);          \
    }

class TestForm : public framework::TForm {
public:
    explicit TestForm(const std::string& caption = "Test") : TForm(caption) {}
};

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

// Answers every modal window that opens while it lives: each one goes to the next queued
// answer; a message box with no answer queued is recorded and closed with its OK button.
class ModalAnswerer {
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    void Then(Answer answer) { answers_.push_back(std::move(answer)); }

    // What a message box shows.
    static SeenBox Record(QMessageBox* box) {
        SeenBox seen{box->windowTitle(),     box->text(),       box->icon(),
                     box->standardButtons(), box->textFormat(), box->parentWidget(),
                     box->windowModality()};
        return seen;
    }

    std::vector<SeenBox> boxes;
    int modalsAnswered = 0;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        ++modalsAnswered;
        if (!answers_.empty()) {
            Answer answer = std::move(answers_.front());
            answers_.pop_front();
            answer(modal);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(Record(box));
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
            return;
        }
        modal->close();
    }

    QTimer timer_;
    QPointer<QWidget> last_;
    std::deque<Answer> answers_;
};

// A file dialog's answer: the file it offered (its folder and the name in its name box) is kept
// in `offered`; then `name` is typed in and confirmed, or the dialog is cancelled when `name` is
// empty.
inline ModalAnswerer::Answer AnswerFileDialog(QString name, QString* offered) {
    return [name, offered](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY2(dialog, "a file dialog");
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        if (offered && !edit->text().isEmpty())
            *offered = dialog->directory().absoluteFilePath(edit->text());
        if (name.isEmpty())
            return dialog->reject();
        // Typed with the focus in the name box, as a user does: the dialog then drops the
        // selection it made of the last name in its list of files.
        const bool active = QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); });
        edit->setFocus();
        if (!active || !edit->hasFocus()) {
            dialog->reject();
            QFAIL("the file dialog did not take the focus");
        }
        edit->setText(name);
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    };
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    QVERIFY2(out.good(), path.c_str());
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes `directory` current for one scope, as the program's start-up folder.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& directory) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer))
            previous_ = buffer;
        ok_ = chdir(directory.c_str()) == 0;
    }
    ~CurrentDirectoryScope() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0)
            std::perror("chdir");
    }
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

// Shows a form and waits until the window system has made it active (asked for, since an X
// server without a window manager activates nothing by itself).
inline bool ShowActive(framework::TForm& form) {
    form.Show();
    form.Widget()->activateWindow();
    return QTest::qWaitForWindowActive(form.Widget());
}

}  // namespace ui_test
