// A file dialog as the commands see it: run it, then read the name it confirmed. The window
// framework implements it with the system's dialogs.
#pragma once

#include <string>

namespace framework {

class TFileDialog {
public:
    TFileDialog(const TFileDialog&) = delete;
    TFileDialog& operator=(const TFileDialog&) = delete;
    virtual ~TFileDialog() = default;

    // Runs the modal dialog with the last confirmed name in its name box. True when the user
    // confirmed, FileName() then holding the full path chosen; false on cancel, FileName()
    // unchanged.
    virtual bool Execute() = 0;
    // A byte string in the ANSI code page; empty until a name is confirmed.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

protected:
    TFileDialog() = default;

private:
    std::string fileName_;
};

}  // namespace framework
