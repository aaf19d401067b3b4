// The tag library: a list of tag names, a parallel list of templates and one description file
// per tag, all in the data directory, the folder current at start-up.
#pragma once

#include <string>

#include "Strings.h"

namespace taglib {

// The two list files' names, in the ANSI code page.
std::string TagNamesFileName();   // "Теги.txt"
std::string TemplatesFileName();  // "Тег.txt"

// Start-up, in this order:
// 1. the tag names, from the names file in the current directory;
void LoadTagNames(framework::TStrings& tagNames);
// 2. the data directory: the start-up directory with "/" appended, unless it is the root;
std::string DataDirectory(const std::string& startDirectory);
// 3. the templates, from the templates file in the data directory.
void LoadTemplates(const std::string& dataDirectory, framework::TStrings& templates);

// data directory + "Data/" + name + ".txt", the name exactly as listed.
std::string DescriptionPath(const std::string& dataDirectory, const std::string& tagName);

// Shows the selected tag's description file in the pane. Raises the index error when nothing
// is selected and the file error when the tag has no description, the pane keeping its text.
void ShowDescription(const framework::TStrings& tagNames, int selectedTag,
                     const std::string& dataDirectory, framework::TStrings& pane);

// The template of tag i: the line of the templates file with the same number.
std::string TemplateAt(const framework::TStrings& templates, int i);

}  // namespace taglib
