#pragma once
// A check that runs every `ms` on the thread that made the timer, wherever that thread lets its
// events through: the way a click on the window reaches a run that is under way.
#include <functional>
#include <memory>

namespace test_support {

class TEventTimer {
 public:
  TEventTimer(int ms, std::function<void()> tick);
  ~TEventTimer();
  TEventTimer(const TEventTimer&) = delete;
  TEventTimer& operator=(const TEventTimer&) = delete;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace test_support
