#pragma once
// Events and worker threads of a run, on the Qt event loop.
#include "engine/EventPump.h"

class TQtEventPump : public TEventPump {
 public:
  void ProcessMessages() override;
  void WaitForEvents(int ms) override;
  void RunThreadsBeside(std::size_t threads, const std::function<void()>& work) override;
};
