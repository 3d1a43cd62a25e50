// Ticks and process handles.
#include "platform/win32/Win32System.h"

#include "platform/win32/SystemError.h"

namespace {

HANDLE OpenProcessFor(DWORD access, DWORD pid) {
  return OpenProcess(access, FALSE, pid);
}

bool Running(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// What the process is opened for: waiting on it needs nothing more, and a process whose access
// list refuses more (another user's, an elevated one) still grants this as a rule.
constexpr DWORD kWaitAccess = SYNCHRONIZE;

}  // namespace

TProcessOpener TWin32System::DefaultOpener() {
  return OpenProcessFor;
}

TWin32System::TWin32System(TProcessOpener open) : open_(open) {}

TWin32System::~TWin32System() {
  for (const auto& [pid, handle] : watched_) CloseHandle(handle);
}

bool TWin32System::Watch(int64_t pid, std::string* refusal) {
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
  const std::lock_guard lock(mutex_);
  if (watched_.count(pid)) return true;
  const HANDLE process = open_(kWaitAccess, static_cast<DWORD>(pid));
  if (!process) {
    const DWORD code = GetLastError();
    // OpenProcess names an id that belongs to no process an invalid parameter.
    if (refusal && code != ERROR_INVALID_PARAMETER)
      *refusal = "cannot wait for process " + std::to_string(pid) + ": " + SystemErrorText(code);
    return false;
  }
  watched_[pid] = process;
  return true;
}

bool TWin32System::ProcessRunning(int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = watched_.find(pid); found != watched_.end())
      return Running(found->second);
  }
  const HANDLE process = open_(kWaitAccess, static_cast<DWORD>(pid));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = Running(process);
  CloseHandle(process);
  return running;
}
