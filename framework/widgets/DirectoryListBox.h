// A list of the folders from the root down to the current directory.
#pragma once

#include <string>

#include "Controls.h"

class QListWidget;

namespace framework {

class TDirectoryListBox : public TControl {
public:
    // Takes the process's current directory, as the system reports it, and lists its chain of
    // folders with the directory itself selected.
    explicit TDirectoryListBox(TForm& owner);

    // The directory the list was built with: a full path, "/" only for the root.
    const std::string& Directory() const { return directory_; }

    void SetItemHeight(int height);

private:
    void Fill();

    QListWidget* list_;
    std::string directory_;
    int itemHeight_ = 16;
};

}  // namespace framework
