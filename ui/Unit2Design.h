// The preview window's design: its caption and its size before anything aligns it. Its one
// control, the browser, fills the window.
#pragma once

#include "FormDesign.h"

namespace form2 {

inline constexpr framework::TFormDesign kDesign{"Form2", 347, 240, {}};

}  // namespace form2
