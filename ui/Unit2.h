// The preview window: the last opened or saved page in a browser, covering the work area.
#pragma once

#include <memory>

#include "DesignedForm.h"
#include "WebBrowser.h"

class TForm2 : public framework::TDesignedForm {
public:
    TForm2();
    ~TForm2() override;

    // Makes the window visible (activating the browser the first time), raises and activates
    // it; a window already visible is only raised.
    void ShowAndActivate();

    std::unique_ptr<framework::TWebBrowser> WebBrowser1;
};

extern TForm2* Form2;
