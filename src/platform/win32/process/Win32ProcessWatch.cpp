#include "platform/win32/process/Win32ProcessWatch.h"

#include "platform/win32/system/OwnedHandle.h"
#include "platform/win32/system/SystemError.h"

namespace {

HANDLE OpenProcessFor(DWORD access, DWORD pid) {
  return OpenProcess(access, FALSE, pid);
}

void CloseProcess(HANDLE process) {
  CloseHandle(process);
}

// What the process is opened for: waiting on it needs nothing more, and a process whose access
// list refuses more (another user's, an elevated one) still grants this as a rule.
constexpr DWORD kWaitAccess = SYNCHRONIZE;

bool ValidPid(int64_t pid) {
  return pid > 0 && pid <= 0xFFFFFFFFLL;
}

class TWatchedHandle : public TWatchedProcess {
 public:
  // `refused`: the process exists but may not be waited for; it is never taken for ended.
  TWatchedHandle(HANDLE process, bool refused) : process_(process), refused_(refused) {}
  bool Running() override {
    if (!process_) return refused_;
    return WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
  }

 private:
  win32::TOwnedHandle<HANDLE, CloseProcess> process_;
  bool refused_;
};

}  // namespace

TProcessOpener TWin32ProcessWatch::DefaultOpener() {
  return OpenProcessFor;
}

std::unique_ptr<TWatchedProcess> TWin32ProcessWatch::Watch(int64_t pid) {
  if (!ValidPid(pid)) return std::make_unique<TWatchedHandle>(nullptr, false);
  const HANDLE process = open_(kWaitAccess, static_cast<DWORD>(pid));
  // OpenProcess names an id that belongs to no process an invalid parameter.
  const bool refused = !process && GetLastError() != ERROR_INVALID_PARAMETER;
  return std::make_unique<TWatchedHandle>(process, refused);
}

std::string TWin32ProcessWatch::Refusal(int64_t pid) {
  if (!ValidPid(pid)) return {};
  const HANDLE process = open_(kWaitAccess, static_cast<DWORD>(pid));
  if (process) {
    CloseHandle(process);
    return {};
  }
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_PARAMETER) return {};
  return "cannot wait for process " + std::to_string(pid) + ": " + SystemErrorText(code);
}
