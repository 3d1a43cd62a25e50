#pragma once
// The system's random source for the engine.
#include "engine/EventPump.h"

class TSystemRandom final : public TRandomSource {
 public:
  // BCryptGenRandom from the system's preferred generator; throws with the system's reason.
  uint64_t Draw() override;
};
