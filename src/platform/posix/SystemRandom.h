#pragma once
// The kernel's random source for the engine.
#include "engine/EventPump.h"

class TSystemRandom final : public TRandomSource {
 public:
  // getrandom(2), waiting for the pool at boot; throws with the system's reason.
  uint64_t Draw() override;
};
