#pragma once
// Watching the host application's process on Windows.
#include <windows.h>

#include <string>

#include "engine/EventPump.h"

// Opens process `pid` for `access` as OpenProcess does: null, with the thread's last error
// set, when it cannot.
using TProcessOpener = HANDLE (*)(DWORD access, DWORD pid);

class TWin32ProcessWatch : public TProcessWatch {
 public:
  explicit TWin32ProcessWatch(TProcessOpener open = DefaultOpener()) : open_(open) {}

  // Opens a handle on the process now, for waiting alone: it answers for that process only, so
  // an id reused after the process ended cannot fool it. One that no longer exists has ended;
  // one that refuses even to be waited for is not taken for ended (see Refusal).
  std::unique_ptr<TWatchedProcess> Watch(int64_t pid) override;
  // Why process `pid` cannot be waited for; empty when it can, or when no such process exists
  // (any more).
  std::string Refusal(int64_t pid);

  static TProcessOpener DefaultOpener();

 private:
  TProcessOpener open_;
};
