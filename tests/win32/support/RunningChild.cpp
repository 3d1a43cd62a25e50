// Starting and ending the test child.
#include "support/RunningChild.h"

namespace win32_test {

// Expects the child beside the test program: the + 1 keeps the last backslash, and the empty wide
// literal widens the macro's text by concatenation.
std::wstring ChildExe() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"" WIN32_CHILD_EXE;
}

TRunningChild::TRunningChild(const std::wstring& exe, bool guarded) {
  // An empty access list, not a missing one (which would grant everyone everything).
  ACL none{};
  SECURITY_DESCRIPTOR descriptor{};
  InitializeAcl(&none, sizeof none, ACL_REVISION);
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, &none, FALSE);
  // Goes to the child process only when guarded. It stops later attempts to open the process,
  // while the handle CreateProcessW returns here keeps its full access.
  SECURITY_ATTRIBUTES closed{sizeof closed, &descriptor, FALSE};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return;
  output_ = TFileHandle(read);
  const TFileHandle childEnd(write);
  // Both pipe ends were created inheritable and the child inherits every such handle, so the
  // reading end is taken out and only the writing end is passed on.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  std::wstring command = L"\"" + exe + L"\"";
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), command.data(), guarded ? &closed : nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &info))
    return;
  process_ = TProcessHandle(info.hProcess);
  pid_ = info.dwProcessId;
  thread_ = TProcessHandle(info.hThread);
  up_ = WaitUntilUp();
}

bool TRunningChild::WaitUntilUp() {
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (GetTickCount64() < deadline) {
    DWORD available = 0;
    // Peeking does not block as ReadFile would on an empty pipe, so the 10 s deadline holds even
    // for a silent child. The bytes stay in the pipe.
    if (!PeekNamedPipe(output_.Get(), nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available >= 2) return true;
    Sleep(10);
  }
  return false;
}

// With no process held there is nothing to end, so a second call also returns true.
bool TRunningChild::End() {
  if (!process_.Get()) return true;
  TerminateProcess(process_.Get(), 0);
  // TerminateProcess only starts the ending; the wait confirms it, and both handles are released
  // whatever it says.
  const bool ended = WaitForSingleObject(process_.Get(), 10000) == WAIT_OBJECT_0;
  // Nothing of the child is held once it has ended.
  process_ = TProcessHandle();
  thread_ = TProcessHandle();
  return ended;
}

}  // namespace win32_test
