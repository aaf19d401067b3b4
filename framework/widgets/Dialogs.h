// The open and save file dialogs. Each keeps its own last confirmed file name.
#pragma once

#include <string>

namespace framework {

class TForm;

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
    explicit TFileDialog(TForm& owner) : owner_(owner) {}
    TForm& Owner() const { return owner_; }

private:
    TForm& owner_;
    std::string fileName_;
};

class TOpenDialog : public TFileDialog {
public:
    explicit TOpenDialog(TForm& owner) : TFileDialog(owner) {}
    bool Execute() override;
};

class TSaveDialog : public TFileDialog {
public:
    explicit TSaveDialog(TForm& owner) : TFileDialog(owner) {}
    bool Execute() override;
};

}  // namespace framework
