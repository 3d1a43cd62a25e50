#pragma once
// The run's millisecond clock on a POSIX system.
#include "engine/EventPump.h"

class TPosixClock : public TClock {
 public:
  uint32_t Ticks() override;
};
