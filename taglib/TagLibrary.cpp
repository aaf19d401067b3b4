/*
 * Builds the paths of the tag library's files and loads them into string lists. A tag's index in
 * the names list also picks its template, so both lists must keep the same order.
 */
#include "TagLibrary.h"

#include "CodePage.h"

namespace taglib {

std::string TagNamesFileName() {
    return framework::Ansi("Теги.txt");
}
std::string TemplatesFileName() {
    return framework::Ansi("Тег.txt");
}

void LoadTagNames(framework::TStrings& tagNames) {
    tagNames.LoadFromFile(TagNamesFileName());
}

// For example, "/home/u" becomes "/home/u/" while "/" stays as it is; the paths below are appended
// without a separator.
std::string DataDirectory(const std::string& startDirectory) {
    return startDirectory == "/" ? startDirectory : startDirectory + "/";
}

void LoadTemplates(const std::string& dataDirectory, framework::TStrings& templates) {
    templates.LoadFromFile(dataDirectory + TemplatesFileName());
}

std::string DescriptionPath(const std::string& dataDirectory, const std::string& tagName) {
    return dataDirectory + "Data/" + tagName + ".txt";
}

void ShowDescription(const framework::TStrings& tagNames, int selectedTag,
                     const std::string& dataDirectory, framework::TStrings& pane) {
    pane.LoadFromFile(DescriptionPath(dataDirectory, tagNames.Get(selectedTag)));
}

std::string TemplateAt(const framework::TStrings& templates, int i) {
    return templates.Get(i);
}

}  // namespace taglib
