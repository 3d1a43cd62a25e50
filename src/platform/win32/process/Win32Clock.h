#pragma once
// The run's millisecond clock on Windows.
#include <windows.h>

#include "engine/EventPump.h"

class TWin32Clock : public TClock {
 public:
  uint32_t Ticks() override { return GetTickCount(); }
};
