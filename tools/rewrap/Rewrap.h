// Re-wrapping a tag description so that every line fits the description pane, its words kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rewrap {

// Whether a line (UTF-8) fits the pane.
using Fits = std::function<bool(const std::string& line)>;

// The description's lines re-wrapped: each paragraph, and each attribute's entry ("  name — what
// it does", its continuation lines indented by six spaces), is joined and broken again between
// words, every line as full as fits. The heading (the first line) and blank lines stay as they
// are; so do the lines of an example (from a line "Пример...:" to the next blank line) that fit,
// and one that does not is broken outside its quoted values, its rest indented under its first
// attribute. A word too long for a line of its own stands alone on its line.
std::vector<std::string> Rewrap(const std::vector<std::string>& lines, const Fits& fits);

}  // namespace rewrap
