// Event handlers of the program's controls. Every handler runs through Fire, so that an error
// leaving it reaches the central error handler and the program goes on.
#pragma once

#include <functional>

namespace framework {

using TNotifyEvent = std::function<void()>;

// Runs `handler` if it is set; an error that leaves it is shown by the application.
void Fire(const TNotifyEvent& handler);

}  // namespace framework
