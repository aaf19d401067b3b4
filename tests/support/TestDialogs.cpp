#include "TestDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "TestWindows.h"

namespace testsupport {
namespace {

// How many of the answerer's looks a window may stay open after its answer: the answer may
// close it from the event loop, after the look that answered it.
constexpr int kLooksToClose = 2;

}  // namespace

QString DialogSeen::Offered() const {
    return nameBox.isEmpty() ? QString() : QDir(directory).absoluteFilePath(nameBox);
}

ModalAnswerer::ModalAnswerer(Span span) : span_(span) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

SeenBox ModalAnswerer::Record(QMessageBox* box) {
    SeenBox seen{box->windowTitle(),     box->text(),       box->icon(),
                 box->standardButtons(), box->textFormat(), box->parentWidget(),
                 box->windowModality()};
    return seen;
}

bool ModalAnswerer::LookedAgain() {
    const int before = looks;
    return HandlePendingEvents() && QTest::qWaitFor([&] { return looks >= before + 2; });
}

void ModalAnswerer::Poll() {
    ++looks;
    if (span_ == untilAnswered && answers_.empty() && modalsAnswered > 0 &&
        (!last_ || !last_->isVisible())) {
        timer_.stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (modal == last_) {
        if (modal->isVisible() && ++looksSinceAnswer_ > kLooksToClose) {
            ++stuck;
            modal->close();
        }
        return;
    }
    last_ = modal;
    looksSinceAnswer_ = 0;
    ++modalsAnswered;
    if (!answers_.empty()) {
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(modal);
        return;
    }
    ++unasked_;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(Record(box));
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
    }
    modal->close();
}

ModalAnswerer::Answer AnswerFileDialog(QString name, DialogSeen* seen) {
    return [name, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY2(dialog, "a file dialog");
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->acceptLabel = dialog->labelText(QFileDialog::Accept);
            seen->nameBox = nameBox->text();
            seen->directory = dialog->directory().absolutePath();
            seen->nameFilters = dialog->nameFilters();
            seen->defaultSuffix = dialog->defaultSuffix();
            seen->acceptMode = dialog->acceptMode();
            seen->fileMode = dialog->fileMode();
            seen->options = dialog->options();
            seen->modal = dialog->isModal();
            seen->sizeGrip = dialog->isSizeGripEnabled();
            seen->parent = dialog->parentWidget();
        }
        if (name.isEmpty())
            return dialog->reject();
        // Typed with the focus in the name box, as a user does: without it, the dialog puts
        // back the name it selects in its file list whenever that list finishes loading.
        const bool active = QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); });
        nameBox->setFocus();
        if (!active || !nameBox->hasFocus()) {
            dialog->reject();
            QFAIL("the file dialog did not take the focus");
        }
        nameBox->setText(name);
        // As the dialog's own button does, from the event loop, so that the answerer can see a
        // question that the confirmation might raise.
        QMetaObject::invokeMethod(
            dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    };
}

bool AskedPlatformThemeLoaded() {
    const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    if (theme.isEmpty())
        return true;
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) &&
           QString::fromUtf8(maps.readAll()).contains("/platformthemes/libq" + theme + ".so");
}

}  // namespace testsupport
