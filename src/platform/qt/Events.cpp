/*
 * Handles the pending Qt events once, or runs a local loop until a timer quits it.
 */
#include "platform/qt/Events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void ProcessMessages() {
  QCoreApplication::processEvents();
}

void WaitForEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
