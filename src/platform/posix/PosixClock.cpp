/*
 * Gives the run its milliseconds from the wrapping 32-bit monotonic counter.
 */
#include "platform/posix/PosixClock.h"

#include "platform/posix/Ticks.h"

uint32_t TPosixClock::Ticks() {
  return GetTickCount();
}
