// The open and save file dialogs, owned by a form. Each keeps its own last confirmed file name.
#pragma once

#include "FileDialog.h"

namespace framework {

class TForm;

class TOpenDialog : public TFileDialog {
public:
    explicit TOpenDialog(TForm& owner) : owner_(owner) {}
    bool Execute() override;

private:
    TForm& owner_;
};

class TSaveDialog : public TFileDialog {
public:
    explicit TSaveDialog(TForm& owner) : owner_(owner) {}
    bool Execute() override;

private:
    TForm& owner_;
};

}  // namespace framework
