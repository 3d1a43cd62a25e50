#pragma once
// Clicks a button from outside the GUI thread, as a user would, once a file transfer has
// reached a given size (or any other moment comes) and a given delay has passed, and records
// when the click was posted.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class QAbstractButton;
class RunProbe;

class CancelClicker {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits at most `limit` for the transfer to reach `minBytes`; gives up silently after that.
  CancelClicker(QAbstractButton* button, const RunProbe& probe, int64_t minBytes,
                std::chrono::milliseconds delay, std::chrono::milliseconds limit);
  // The same once `ready`, asked every millisecond from the clicker's thread, holds.
  CancelClicker(QAbstractButton* button, std::function<bool()> ready,
                std::chrono::milliseconds delay, std::chrono::milliseconds limit);
  ~CancelClicker();
  CancelClicker(const CancelClicker&) = delete;
  CancelClicker& operator=(const CancelClicker&) = delete;

  bool Posted() const { return posted_; }
  // When the click was posted; meaningful once Posted() is true.
  Clock::time_point PostedAt() const { return postedAt_; }

 private:
  void Run(QAbstractButton* button, const std::function<bool()>& ready,
           std::chrono::milliseconds delay, std::chrono::milliseconds limit);

  std::atomic<bool> stop_{false};
  std::atomic<bool> posted_{false};
  Clock::time_point postedAt_{};
  std::thread thread_;
};
