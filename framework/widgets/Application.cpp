#include "Application.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "AnsiQt.h"
#include "BoxText.h"
#include "DisplayProbe.h"
#include "Errors.h"
#include "Form.h"
#include "KeptIconsStyle.h"
#include "ProgramIcon.h"

namespace framework {

TApplication* Application = nullptr;

namespace {

std::string BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct ErrorReport {
    std::string className;
    std::string message;
};

// Errors from outside the framework get a class name too, and std::bad_alloc a fixed message in
// place of its what().
ErrorReport Describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return {own->ClassName(), own->Message()};
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return {"EOutOfMemory", "Out of memory"};
    return {"Exception", error.what()};
}

void ShowStopBox(const std::string& caption, const std::string& text, QWidget* owner) {
    QMessageBox box(QMessageBox::Critical, ToQString(caption), QString(), QMessageBox::Ok, owner);
    // Shown as it is: a file's name may hold "<" or "&".
    box.setTextFormat(Qt::PlainText);
    box.setText(ElidedToScreenful(ToQString(text), box.font(), owner ? owner->screen() : nullptr));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::string RunningProgramTitle() {
    return TitleFromExecutable(FromQString(QCoreApplication::arguments().value(0)));
}

void ShowErrorBox(const std::string& title, const std::exception& error) {
    ShowStopBox(title, WithClosingPeriod(Describe(error).message), QApplication::activeWindow());
}

// Qt's own texts (the file dialogs', the boxes' buttons) in the language of the user's locale,
// from the system's Qt translations; English where there are none.
void LoadQtTranslations(QCoreApplication* application) {
    // Owned by the application, because an installed translator must outlive this function.
    auto* translator = new QTranslator(application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

// Closing the main window ends the run, whatever other windows are open.
class MainWindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            QCoreApplication::exit(0);
        // The event is passed on, so the window still handles its own close; exit() only makes the
        // event loop return.
        return QObject::eventFilter(watched, event);
    }
};

// Qt on the window system; a display that is missing or doesn't answer ends the program
// here, with one line and exit code 1, where Qt itself would abort. The probe's connection
// goes once Qt has its own.
//
// Once a display answers, the system's font configuration (a few dozen files, read once a
// process) is read on a thread of its own while Qt starts: the first text that Qt measures
// needs it, and Qt would read it then, on the window's way to the screen. Fontconfig takes the
// first configuration made and drops a second one, so that Qt asking for it early costs no
// more than it did.
std::unique_ptr<QApplication> StartWindowSystem(int& argc, char** argv) {
    const DisplayProbe probe(argc, argv);
    if (const auto reason = probe.NoDisplayReason(BaseName(argc > 0 ? argv[0] : ""))) {
        std::fprintf(stderr, "%s.\n", reason->c_str());
        std::exit(1);
    }
    const std::jthread fontConfiguration([] { FcInit(); });
    return std::make_unique<QApplication>(argc, argv);
}

// Gives the windows their icon once `window` is on the screen. A window takes its icon as it
// is made, and the desktop takes a later one as it takes the first: so the main window is
// made without it, and the icon's lookup and decoding come after its first frame.
class IconOnceExposed : public QObject {
public:
    IconOnceExposed(QWindow* window, std::function<void()> giveIcon)
        : QObject(window), giveIcon_(std::move(giveIcon)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    giveIcon_();
                    // The decoding's buffers, freed now, came after the windows' and would
                    // stay on top of the heap: they go back to the system.
                    malloc_trim(0);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> giveIcon_;
};

}  // namespace

std::string TitleFromExecutable(std::string_view startedAs) {
    std::string name = BaseName(startedAs);
    name = name.substr(0, name.find('.'));
    const QString text = ToQString(name);
    if (text.isEmpty())
        return {};
    // A first letter outside the basic plane takes two UTF-16 units, which must be upper-cased
    // together.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return FromQString(text.left(first).toUpper() + text.mid(first).toLower());
}

std::string WithClosingPeriod(std::string message) {
    // Compared as unsigned, so that bytes from 128 up count as after "."; a plain char may be
    // negative there.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

TApplication::TApplication(int& argc, char** argv)
    : qt_(StartWindowSystem(argc, argv)),
      title_(TitleFromExecutable(argc > 0 ? argv[0] : "")),
      exeName_(BaseName(argc > 0 ? argv[0] : "")) {
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new KeptIconsStyle);  // the application owns it
    LoadQtTranslations(qt_.get());
    // A save past the file-size limit must fail with its error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Application = this;
}

TApplication::~TApplication() {
    // Members are destroyed only after this body, so the windows go while qt_ and the global
    // pointer still stand.
    DestroyForms();
    Application = nullptr;
}

void TApplication::SetIcon(const std::string& themeName, const std::string& fallbackFile) {
    const QString name = ToQString(themeName);
    // The desktop entry of the same name is the one the desktop shows for the windows.
    QGuiApplication::setDesktopFileName(name);
    const QString file = ToQString(fallbackFile);
    QApplication::setWindowIcon(ProgramIcon(name, file));
    giveIcon_ = [name, file] { QApplication::setWindowIcon(FoundProgramIcon(name, file)); };
}

TForm* TApplication::MainForm() const {
    return forms_.empty() ? nullptr : forms_.front().form.get();
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> forget) {
    if (forms_.empty())
        form->Widget()->installEventFilter(new MainWindowWatch(form->Widget()));
    forms_.push_back({std::move(form), std::move(forget)});
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        // The creator's pointer is cleared before its window is destroyed, so it never points at a
        // dead form.
        forms_.back().forget();
        forms_.pop_back();
    }
}

int TApplication::Run(const std::function<void()>& createForms) {
    try {
        createForms();
    } catch (const std::exception& error) {
        ShowFatalException(error);
        DestroyForms();
        return 1;
    }
    if (forms_.empty())
        return 0;
    QWidget* const main = MainForm()->Widget();
    if (giveIcon_ && !main->isVisible()) {
        QApplication::setWindowIcon(QIcon());
        main->winId();  // made now, without the icon, so that it can be watched from the start
        new IconOnceExposed(main->windowHandle(), giveIcon_);
    }
    MainForm()->Show();
    const int exitCode = QApplication::exec();
    DestroyForms();
    return exitCode;
}

void TApplication::ShowException(const std::exception& error) const {
    ShowErrorBox(title_, error);
}

// An std::bad_alloc in "tagpad" reads "Exception EOutOfMemory in module tagpad." and, on the next
// line, "Out of memory."
void TApplication::ShowFatalException(const std::exception& error) const {
    const ErrorReport report = Describe(error);
    ShowStopBox("Application Error",
                "Exception " + report.className + " in module " + exeName_ + ".\n" +
                    WithClosingPeriod(report.message),
                nullptr);
}

void ShowException(const std::exception& error) {
    if (Application)
        Application->ShowException(error);
    else
        ShowErrorBox(RunningProgramTitle(), error);
}

}  // namespace framework
