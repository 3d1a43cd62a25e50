#pragma once
// When a GET fires its work events, on every client: at once for news, and at least every
// interval while it waits for its answer or its body stalls, so the window goes on taking
// its events and a cancel there takes effect.
#include <cstdint>

class TWorkPace {
 public:
  // The longest quiet a GET keeps before its next work event.
  static constexpr uint32_t kIntervalMs = 250;
  // How often a waiting client looks at the clock for that: the gap stays under 300 ms.
  static constexpr uint32_t kLookMs = 50;

  explicit TWorkPace(uint32_t nowMs) : lastMs_(nowMs) {}

  bool Quiet(uint32_t nowMs) const { return nowMs - lastMs_ >= kIntervalMs; }
  // Bytes came since the last event, or it has been quiet too long.
  bool Due(uint32_t nowMs, int64_t received) const { return received > reported_ || Quiet(nowMs); }
  void Fired(uint32_t nowMs, int64_t received) {
    lastMs_ = nowMs;
    reported_ = received;
  }
  // The count the last work event carried.
  int64_t Reported() const { return reported_; }

  // What the work-begin event carries as the body's size: 0 when the answer gave none.
  static int64_t BeginTotal(int64_t contentLength) { return contentLength > 0 ? contentLength : 0; }

 private:
  uint32_t lastMs_;
  int64_t reported_ = 0;
};
