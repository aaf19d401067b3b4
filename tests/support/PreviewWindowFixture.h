// The preview window that all functions of a test share, as the program has one.
#pragma once

#include <QSignalSpy>
#include <QWidget>
#include <memory>
#include <string>

#include "PreviewTestSupport.h"
#include "TestFiles.h"
#include "Unit2.h"

namespace preview_test {

// How a preview's load ended: in time or not, and whether the page loaded.
struct PageLoad {
    bool ended = false;
    bool loaded = false;
};

// The window, made before the test's first function (initTestCase) and dropped after its last
// (cleanupTestCase), so that the engine goes with it while the test still runs; and a folder of
// the test's own for the pages it shows.
class PreviewWindowFixture {
public:
    // Makes the window; false where the folder could not be made.
    [[nodiscard]] bool Make() {
        form_ = std::make_unique<TForm2>();
        return folder_.isValid();
    }
    void Drop() { form_.reset(); }
    QString PagesFolder() const { return folder_.path(); }

    TForm2& Form() const { return *form_; }
    QWidget* View() const { return ViewOf(*form_->WebBrowser1); }

    // The preview's two steps on the window: shown, then navigated; waits for the load to end.
    PageLoad Show(const std::string& address) const {
        form_->ShowAndActivate();
        QSignalSpy loaded(View(), PREVIEW_LOAD_FINISHED);
        form_->WebBrowser1->Navigate(address);
        if (!loaded.wait(30000))
            return {};
        return {true, loaded.first().first().toBool()};
    }
    // Whether the page at `address` loaded.
    bool Preview(const std::string& address) const { return Show(address).loaded; }

private:
    testsupport::TemporaryFolder folder_;
    std::unique_ptr<TForm2> form_;
};

}  // namespace preview_test
