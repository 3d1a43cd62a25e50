// Ticks and process handles.
#include "platform/win32/Win32System.h"

#include "platform/win32/OwnedHandle.h"

namespace {

void CloseProcess(HANDLE process) {
  CloseHandle(process);
}

class TWatchedHandle : public TWatchedProcess {
 public:
  explicit TWatchedHandle(HANDLE process) : process_(process) {}
  bool Running() override {
    return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
  }

 private:
  win32::TOwnedHandle<HANDLE, CloseProcess> process_;
};

HANDLE OpenForWaiting(int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return nullptr;
  return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                     static_cast<DWORD>(pid));
}

}  // namespace

std::unique_ptr<TWatchedProcess> TWin32System::Watch(int64_t pid) {
  return std::make_unique<TWatchedHandle>(OpenForWaiting(pid));
}
