/*
 * Builds the preview window around one browser and aligns it to the work area once, at
 * construction.
 */
#include "Unit2.h"

#include "Unit2Design.h"
#include "WorkArea.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : TDesignedForm(form2::kDesign) {
    WebBrowser1 = std::make_unique<framework::TWebBrowser>(*this);
    framework::AlignToWorkArea(*this);
}

TForm2::~TForm2() = default;

void TForm2::ShowAndActivate() {
    if (Visible()) {
        framework::BringToFront(*this);
        return;
    }
    Show();
    // Runs on every show from hidden.
    WebBrowser1->Activate();
    framework::BringToFront(*this);
    framework::ActivateWindow(*this);
}
