/*
 * One object serves both as the millisecond clock and as maker of THostProcess watches.
 */
#include "platform/posix/PosixSystem.h"

#include "platform/posix/HostProcess.h"
#include "platform/posix/Ticks.h"

uint32_t TPosixClock::Ticks() {
  return GetTickCount();
}

std::unique_ptr<TWatchedProcess> TPosixClock::Watch(int64_t pid) {
  return std::make_unique<THostProcess>(pid);
}
