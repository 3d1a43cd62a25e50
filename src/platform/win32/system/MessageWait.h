#pragma once
// Waiting on the caller's thread without freezing its windows: the thread's messages are
// dispatched while it waits for an event or a time to pass.
#include <windows.h>

// An auto-reset event that a worker sets to wake the waiting caller.
class TWakeEvent {
 public:
  TWakeEvent();
  ~TWakeEvent();
  TWakeEvent(const TWakeEvent&) = delete;
  TWakeEvent& operator=(const TWakeEvent&) = delete;

  void Set() const { SetEvent(handle_); }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Dispatches every message waiting for this thread.
void DispatchPendingMessages();
// Returns when `event` is set (true) or `ms` have passed (false), dispatching this thread's
// messages meanwhile; `event` may be null to wait for the time alone.
bool WaitDispatching(HANDLE event, DWORD ms);
