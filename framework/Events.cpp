/*
 * Runs an event handler and turns an Exception it throws into a message box, so the error doesn't
 * travel on into Qt's event loop.
 */
#include "Events.h"

#include <QApplication>
#include <QMessageBox>

#include "AnsiQt.h"
#include "Errors.h"

namespace framework {

void Fire(const TNotifyEvent& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (const Exception& error) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                              ToQString(error.Message()));
    }
}

}  // namespace framework
