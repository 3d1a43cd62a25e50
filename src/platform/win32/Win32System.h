#pragma once
// The clock and the host application's process on Windows.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/EventPump.h"

// Opens process `pid` for `access` as OpenProcess does: null, with the thread's last error
// set, when it cannot.
using TProcessOpener = HANDLE (*)(DWORD access, DWORD pid);

class TWin32System : public TClock, public TProcessWatch {
 public:
  explicit TWin32System(TProcessOpener open = DefaultOpener());
  ~TWin32System() override;
  TWin32System(const TWin32System&) = delete;
  TWin32System& operator=(const TWin32System&) = delete;

  uint32_t Ticks() override { return GetTickCount(); }
  // Watched processes are asked through the handle Watch opened, so a reused id cannot fool
  // it; others through a handle opened now. A process that refuses to be opened is not taken
  // for ended: only one that no longer exists is.
  bool ProcessRunning(int64_t pid) override;
  // Opens a handle on `pid` now, to be asked later. False when it cannot: then `refusal`, when
  // given, says why the process cannot be waited for, and stays empty when no such process
  // exists (any more).
  bool Watch(int64_t pid, std::string* refusal = nullptr);

  static TProcessOpener DefaultOpener();

 private:
  TProcessOpener open_;
  std::mutex mutex_;
  std::map<int64_t, HANDLE> watched_;
};
