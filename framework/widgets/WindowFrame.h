// The frame that the window manager draws around a top-level window: its edges as the window
// manager states them, and a call each time they are stated or change.
#pragma once

#include <QMargins>
#include <QObject>
#include <functional>

class QWidget;

namespace framework {

// The widths of the frame's edges around `window`'s client area, in the window's own pixels.
// Known from the window manager's _NET_FRAME_EXTENTS as soon as it states them, before the
// window is framed on the screen or even mapped; else what Qt has learnt from the window's
// place on the screen; null while nothing is known.
QMargins FrameMargins(const QWidget* window);

// Asks the window manager to state the frame it will give `window` before it frames it
// (_NET_REQUEST_FRAME_EXTENTS); its answer comes as a change to a FrameWatcher.
void RequestFrameExtents(const QWidget* window);

// Whether a window manager runs on the X server (_NET_SUPPORTING_WM_CHECK) and states no work
// area (_NET_WORKAREA), so that a window placed on the screen's work area may lie under its
// panels. False on another platform.
bool WindowManagerStatesNoWorkArea();

// Marks a top-level window whose size the desktop or the program sets otherwise (a window kept
// on the work area, maximised where the desktop places windows): the form leaves its size
// alone, never fitting it to an outer size.
void LeaveSizeToDesktop(QWidget* window, bool leave);
bool SizeLeftToDesktop(const QWidget* window);

// Calls `changed` from the event loop whenever the window manager states or changes the frame
// of `window`, or frames it on the screen. Lives as a child of the window.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, std::function<void()> changed);
    ~FrameWatcher() override;

private:
    class Filter;
    Filter* filter_;
};

}  // namespace framework
