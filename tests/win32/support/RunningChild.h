#pragma once
// A child process that runs a given .exe until the test ends it; every wait is bounded.
#include <windows.h>

#include <string>

#include "platform/win32/files/FileHandle.h"
#include "support/ProcessHandle.h"

namespace win32_test {

// The test child's .exe (WIN32_CHILD_EXE), beside the running test program.
std::wstring ChildExe();

class TRunningChild {
 public:
  // Starts `exe` and waits up to 10 s for its "up" line; Running() says whether it came.
  // `guarded`: the process's access list grants no one anything, as another user's process or
  // an elevated one does to an ordinary user (only the handle that made it may end it).
  explicit TRunningChild(const std::wstring& exe, bool guarded = false);
  // Ends the child (TerminateProcess) and waits up to 10 s for it.
  ~TRunningChild() { End(); }
  TRunningChild(const TRunningChild&) = delete;
  TRunningChild& operator=(const TRunningChild&) = delete;

  bool Running() const { return up_; }
  DWORD Pid() const { return pid_; }
  // True when the child has ended within 10 s.
  bool End();

 private:
  bool WaitUntilUp();

  TFileHandle output_;
  TProcessHandle process_;
  TProcessHandle thread_;
  bool up_ = false;
  DWORD pid_ = 0;
};

}  // namespace win32_test
