#pragma once
// The clock and the host process of a run on a POSIX system.
#include "engine/EventPump.h"

class TPosixClock : public TClock, public TProcessWatch {
 public:
  uint32_t Ticks() override;
  std::unique_ptr<TWatchedProcess> Watch(int64_t pid) override;
};
