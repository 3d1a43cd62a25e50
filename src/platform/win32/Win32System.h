#pragma once
// The clock and the host application's process on Windows.
#include <windows.h>

#include "engine/EventPump.h"

class TWin32System : public TClock, public TProcessWatch {
 public:
  uint32_t Ticks() override { return GetTickCount(); }
  // Opens a handle on the process now: it answers for that process alone, so an id reused
  // after the process ended cannot fool it. One that cannot be opened now has ended.
  std::unique_ptr<TWatchedProcess> Watch(int64_t pid) override;
};
