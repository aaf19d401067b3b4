// Tagpad's entry: the browser engine's prerequisites (the engine itself runs apart, in the
// preview program, which holds the preview window), the application and its icon (the
// installed theme's, else the built-in one), the main window (which loads the tag library), the
// hidden preview window, then the message loop until the main window is closed.
#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WebBrowser.h"

int main(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    framework::RunBrowserEngineApart();
    framework::TApplication application(argc, argv);
    application.SetIcon("tagpad", ":/icons/tagpad.png");
    return application.Run([&application] {
        application.CreateForm(Form1);
        application.CreateForm(Form2);
    });
}
