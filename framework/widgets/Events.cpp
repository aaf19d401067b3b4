#include "Events.h"

#include <exception>

#include "Application.h"

namespace framework {

// The one place where the program's errors are caught: the handler stops at its first error,
// what it did before stays done, and the message loop goes on.
void Fire(const TNotifyEvent& handler) {
    if (!handler)
        return;
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace framework
