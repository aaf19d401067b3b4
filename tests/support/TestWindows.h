// Windows for the tests: the application object in a test's main, bare forms, a pane's form,
// windows shown and waited on until active, typing as a keyboard does.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

#include <string>

#include "Application.h"
#include "Dialogs.h"
#include "Form.h"
#include "Memo.h"
#include "TestFiles.h"

// A test's main: the application object takes the place of QTest's plain QApplication.
#define TAGPAD_UI_TEST_MAIN(TestObject)                  \
    int main(int argc, char** argv) {                    \
        framework::TApplication application(argc, argv); \
        TestObject test;                                 \
        return QTest::qExec(&test, argc, argv);          \
    }

namespace testsupport {

class TestForm : public framework::TForm {
public:
    explicit TestForm(const std::string& caption = "Test") : TForm(caption) {}
};

// A window with one editor pane and a line edit after it in the tab order.
class PaneForm : public framework::TForm {
public:
    PaneForm();
    framework::TMemo memo;
    QLineEdit* next;
};

// A pane's window with its open and save dialogs, as the main window has them, and a folder of
// its own for the files they name: what each function of a test on the dialogs starts from.
struct PaneWithDialogs {
    TemporaryFolder folder;
    PaneForm form;
    framework::TOpenDialog openDialog{form};
    framework::TSaveDialog saveDialog{form};
};

// Shows a form and waits until the window system has made it active (asked for, since an X
// server without a window manager activates nothing by itself).
bool ShowActive(framework::TForm& form);

// Whether every event queued so far has been handled, the window system's answers to the
// requests made so far included: a round trip to it made, then a marker queued behind the
// events has run. The moment to check that something did not happen in answer to them.
bool HandlePendingEvents();

// Types `text` into `widget` as a keyboard layout for its script would: one key press per
// character, carrying the character (QTest's own key clicks know only Latin-1). A character
// beyond the Basic Multilingual Plane comes, as from an input method, committed whole.
void Type(QWidget* widget, const QString& text);

}  // namespace testsupport
