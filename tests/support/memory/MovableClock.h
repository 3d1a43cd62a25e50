#pragma once
// Time that moves only when a test moves it, and a run's waits that move it: a whole run on the
// caller's thread, with no real time passing.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/EventPump.h"

namespace test_support {

class TMovableClock final : public TClock {
 public:
  uint32_t Ticks() override { return ticks_; }
  void Advance(uint32_t ms) { ticks_ += ms; }
  // The calendar starts at the system's and moves with the ticks, and further when a test says.
  int64_t Now() override { return start_ + shift_ + (ticks_ - 1000) / 1000; }
  void AdvanceSeconds(int64_t seconds) { shift_ += seconds; }

 private:
  uint32_t ticks_ = 1000;
  int64_t start_ = TClock::Now();
  int64_t shift_ = 0;
};

// Events of a test with no window: a wait moves the clock on by its length, and the threads
// beside the caller take their turns on the caller's own thread.
class TClockEvents final : public TEventPump {
 public:
  explicit TClockEvents(TMovableClock& clock) : clock_(clock) {}
  void ProcessMessages() override {}
  void WaitForEvents(int ms) override { clock_.Advance(static_cast<uint32_t>(ms > 0 ? ms : 0)); }
  void RunThreadsBeside(std::size_t threads, const std::function<void()>& work) override {
    for (std::size_t i = 0; i < threads; ++i) {
      try {
        work();
      } catch (...) {
        // ends only this share, as on a thread of its own
      }
    }
  }

 private:
  TMovableClock& clock_;
};

// No host application runs: a process watched has always ended.
class TEndedProcesses final : public TProcessWatch {
 public:
  std::unique_ptr<TWatchedProcess> Watch(int64_t) override { return std::make_unique<TEnded>(); }

 private:
  struct TEnded final : TWatchedProcess {
    bool Running() override { return false; }
  };
};

}  // namespace test_support
