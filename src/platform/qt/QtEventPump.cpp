/*
 * Forwards each call to the free function of the same name; the leading `::` keeps a method from
 * calling itself.
 */
#include "platform/qt/QtEventPump.h"

#include "platform/qt/Events.h"
#include "platform/qt/WorkerPool.h"

void TQtEventPump::ProcessMessages() {
  ::ProcessMessages();
}

void TQtEventPump::WaitForEvents(int ms) {
  ::WaitForEvents(ms);
}

void TQtEventPump::RunThreadsBeside(std::size_t threads, const std::function<void()>& work) {
  ::RunThreadsBeside(threads, work);
}
