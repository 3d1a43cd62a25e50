#pragma once
// The clock and the host application's process on Windows.
#include <windows.h>

#include <map>
#include <mutex>

#include "engine/EventPump.h"

class TWin32System : public TClock, public TProcessWatch {
 public:
  TWin32System() = default;
  ~TWin32System() override;
  TWin32System(const TWin32System&) = delete;
  TWin32System& operator=(const TWin32System&) = delete;

  uint32_t Ticks() override { return GetTickCount(); }
  // Watched processes are asked through the handle Watch opened, so a reused id cannot fool
  // it; others through a handle opened now.
  bool ProcessRunning(int64_t pid) override;
  // Opens a handle on `pid` now, to be asked later; false when no such process can be opened.
  bool Watch(int64_t pid);

 private:
  std::mutex mutex_;
  std::map<int64_t, HANDLE> watched_;
};
