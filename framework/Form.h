// A top-level window holding controls at fixed design positions.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace framework {

class TForm {
public:
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    virtual ~TForm();

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void Show();
    void Hide();
    bool Visible() const;

    QWidget* Widget() const;
    // The widget that the controls are placed on.
    QWidget* ClientArea() const;

protected:
    explicit TForm(const std::string& caption);

private:
    std::unique_ptr<QWidget> window_;
};

}  // namespace framework
