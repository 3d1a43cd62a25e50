#pragma once
// Drops every connection of the loopback server once a condition holds, and again and again
// once a bound has passed, so a run that would wait forever ends and the test can tell.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "support/TestServer.h"

namespace test_support {

class ConnectionDropper {
 public:
  explicit ConnectionDropper(std::function<bool()> when = nullptr,
                             std::chrono::milliseconds bound = std::chrono::seconds(30))
      : when_(std::move(when)), deadline_(std::chrono::steady_clock::now() + bound) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~ConnectionDropper() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ConnectionDropper(const ConnectionDropper&) = delete;
  ConnectionDropper& operator=(const ConnectionDropper&) = delete;

  // The bound passed while the run was still going: it would have hung.
  bool TimedOut() const { return timedOut_; }

 private:
  void Watch() {
    std::unique_lock lock(mu_);
    bool triggered = false;
    while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
      if (std::chrono::steady_clock::now() >= deadline_) {
        timedOut_ = true;
      } else if (triggered || !when_ || !when_()) {
        continue;
      }
      triggered = true;
      lock.unlock();
      Server().dropConnections();
      lock.lock();
    }
  }

  std::function<bool()> when_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> timedOut_{false};
  std::mutex mu_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace test_support
