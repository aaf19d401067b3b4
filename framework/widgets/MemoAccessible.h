// What screen readers see of a TMemo: an editable multi-line text whose character offsets are
// found through the pane's per-line character index, so that reading, moving and editing cost
// the same in a small and in a huge document.
#pragma once

namespace framework {

// Makes every editor pane answer accessibility queries with its own interface instead of the
// one QScintilla brings, which counts characters from the start of the document. Safe to call
// more than once.
void InstallMemoAccessibility();

}  // namespace framework
