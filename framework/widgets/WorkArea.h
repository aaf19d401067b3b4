// Top-level windows that cover the work area of the primary display (the screen less the
// desktop's panels) whenever they are visible, and the calls that put a window in front.
#pragma once

namespace framework {

class TForm;

// From now on `form` covers exactly the work area whenever it is visible: it is aligned each
// time it is shown, after every resize or move of any of the program's windows (a resize or
// move of the form itself snaps back at once) and when the work area changes. A hidden form
// is left alone. Closing the form only hides it, and it never keeps the program running.
void AlignToWorkArea(TForm& form);

// Raises a visible form above the program's other windows, restoring it when minimised.
void BringToFront(TForm& form);
// Gives a visible form the keyboard focus.
void ActivateWindow(TForm& form);

}  // namespace framework
