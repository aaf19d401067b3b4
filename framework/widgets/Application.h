// The application object: the program's title, its windows from start-up to the end of the
// run, the message loop, and the boxes in which errors reach the user.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QApplication;

namespace framework {

class TForm;

// The title from the name the program was started as: the file name without its folder and
// without everything from its first "." on, its first letter upper case and the rest lower
// case. "/usr/bin/tagpad" gives "Tagpad", "EDITOR.EXE" gives "Editor".
std::string TitleFromExecutable(std::string_view startedAs);

// A message as the error boxes show it: "." appended when it is not empty and its last byte
// sorts after "." (after letters and digits, not after ")", a quote, a space or a period).
std::string WithClosingPeriod(std::string message);

class TApplication {
public:
    // Starts the window system's side of the application, with Qt's own texts in the
    // locale's language; `argv[0]` gives the title. With no display to start on, or one that
    // doesn't answer, it says so in one line on the standard error and ends the program with
    // exit code 1.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const std::string& Title() const { return title_; }

    // Builds a window and keeps it to the end of the run, `reference` pointing at it meanwhile.
    // The first window built becomes the main window.
    template <class Form>
    void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        Adopt(std::move(form), [&reference] { reference = nullptr; });
    }
    TForm* MainForm() const;

    // Every window's icon: `themeName` from the installed icon theme where it can be drawn,
    // else the image in `fallbackFile` (a file or a built-in resource). Looked up when first
    // drawn; the main window gets it once it is on the screen (see Run).
    void SetIcon(const std::string& themeName, const std::string& fallbackFile);

    // The whole run: `createForms` builds the windows; then the main window is shown and the
    // message loop runs until it is closed. The windows are destroyed, the last built first,
    // and the exit code is 0. An error that leaves `createForms` (a window that can't be
    // built) is shown in the fatal box instead, and the exit code is 1.
    int Run(const std::function<void()>& createForms);

    // The central error handler: the error's message in a modal box with the stop icon and
    // one OK button, captioned with the title and owned by the active window; the program's
    // windows take no input until it is closed. A message longer than a screenful shows its
    // start and its end, the middle left out.
    void ShowException(const std::exception& error) const;
    // The box for an error that stops the program: "Application Error", naming the error's
    // class, the executable and the message.
    void ShowFatalException(const std::exception& error) const;

private:
    void Adopt(std::unique_ptr<TForm> form, std::function<void()> forget);
    void DestroyForms();

    std::unique_ptr<QApplication> qt_;
    std::string title_;
    std::string exeName_;
    struct OwnedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> forget;
    };
    std::vector<OwnedForm> forms_;
    std::function<void()> giveIcon_;  // gives the windows the icon SetIcon named
};

// The one application object, while it exists.
extern TApplication* Application;

// The central error handler, also when no application object exists (the title then comes
// from the running program's name).
void ShowException(const std::exception& error);

}  // namespace framework
