// The preview program's entry: the process of its own in which the preview window, its browser
// and the browser engine run, started by Tagpad at the first preview and ended with it. Its
// application object (the engine's prerequisites first, the icon, Qt's texts in the user's
// language, as in Tagpad), then the hidden preview window, served to Tagpad until Tagpad ends.
#include <memory>

#include "Application.h"
#include "PreviewServer.h"
#include "Unit2.h"
#include "WebBrowser.h"

int main(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    framework::TApplication application(argc, argv);
    application.SetIcon("tagpad", ":/icons/tagpad.png");
    std::unique_ptr<TForm2> form;
    return framework::ServePreview([&form] {
        form = std::make_unique<TForm2>();
        Form2 = form.get();
        return framework::TPreviewWindow{*form, *form->WebBrowser1};
    });
}
