/*
 * Handles the Qt events now pending, then returns.
 */
#include "platform/Events.h"

#include <QCoreApplication>

void ProcessMessages() {
  QCoreApplication::processEvents();
}
