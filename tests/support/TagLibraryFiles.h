// A tag library on disk as the program finds it in its start-up folder: the names file, the
// templates file and the Data folder of descriptions, each byte as given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct TagLibraryFiles {
    // The names file's and the templates file's bytes; none: that file is left out.
    std::optional<std::string> names = {};
    std::optional<std::string> templates = {};
    // The Data folder's description files, each a tag's name and its bytes; none: no Data
    // folder at all.
    std::optional<std::vector<std::pair<std::string, std::string>>> descriptions = {};
};

// Writes `library` into `folder`, which must exist; false when a file or the Data folder can't
// be made.
bool WriteTagLibrary(const std::string& folder, const TagLibraryFiles& library);

}  // namespace testsupport
