#include <windows.h>

#include <map>
#include <stdexcept>

#include "support/EventTimer.h"

namespace test_support {

namespace {

// A thread timer's procedure gets only the timer's id; the ticks of this thread's timers by id.
thread_local std::map<UINT_PTR, std::function<void()>*> ticks;

void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
  const auto found = ticks.find(id);
  if (found != ticks.end()) (*found->second)();
}

}  // namespace

struct TEventTimer::TImpl {
  std::function<void()> tick;
  UINT_PTR id = 0;
};

TEventTimer::TEventTimer(int ms, std::function<void()> tick) : impl_(std::make_unique<TImpl>()) {
  impl_->tick = std::move(tick);
  impl_->id = SetTimer(nullptr, 0, static_cast<UINT>(ms), &Fire);
  if (!impl_->id) throw std::runtime_error("SetTimer failed: " + std::to_string(GetLastError()));
  ticks[impl_->id] = &impl_->tick;
}

TEventTimer::~TEventTimer() {
  KillTimer(nullptr, impl_->id);
  ticks.erase(impl_->id);
}

}  // namespace test_support
