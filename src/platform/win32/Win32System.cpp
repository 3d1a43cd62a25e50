// Ticks and process handles.
#include "platform/win32/Win32System.h"

namespace {

HANDLE OpenForWaiting(int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return nullptr;
  return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                     static_cast<DWORD>(pid));
}

bool Running(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

}  // namespace

TWin32System::~TWin32System() {
  for (const auto& [pid, handle] : watched_) CloseHandle(handle);
}

bool TWin32System::Watch(int64_t pid) {
  const std::lock_guard lock(mutex_);
  if (watched_.count(pid)) return true;
  const HANDLE process = OpenForWaiting(pid);
  if (!process) return false;
  watched_[pid] = process;
  return true;
}

bool TWin32System::ProcessRunning(int64_t pid) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = watched_.find(pid); found != watched_.end())
      return Running(found->second);
  }
  const HANDLE process = OpenForWaiting(pid);
  if (!process) return false;
  const bool running = Running(process);
  CloseHandle(process);
  return running;
}
