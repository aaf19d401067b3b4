/*
 * Lays a tag library out on disk and stops at the first step that fails, so a false result can
 * leave earlier files behind.
 */
#include "TagLibraryFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include "TagLibrary.h"
#include "TestFiles.h"

namespace testsupport {

namespace {

bool WriteIfGiven(const std::string& path, const std::optional<std::string>& bytes) {
    return !bytes || WriteFile(path, *bytes);
}

}  // namespace

bool WriteTagLibrary(const std::string& folder, const TagLibraryFiles& library) {
    if (!WriteIfGiven(folder + "/" + taglib::TagNamesFileName(), library.names) ||
        !WriteIfGiven(folder + "/" + taglib::TemplatesFileName(), library.templates))
        return false;
    if (!library.descriptions)
        return true;
    const std::string data = folder + "/Data";
    // A Data folder that is already there is reused and its other files stay; an empty list of
    // descriptions still makes the folder.
    if (::mkdir(data.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    for (const auto& [tag, bytes] : *library.descriptions)
        if (!WriteFile(data + "/" + tag + ".txt", bytes))
            return false;
    return true;
}

}  // namespace testsupport
