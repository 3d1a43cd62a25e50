#pragma once
// The run's events on Windows: the calling thread's message queue, drained while it waits.
#include "engine/EventPump.h"

class TWin32EventPump : public TEventPump {
 public:
  void ProcessMessages() override;
  void WaitForEvents(int ms) override;
  void RunThreadsBeside(std::size_t threads, const std::function<void()>& work) override;
};
