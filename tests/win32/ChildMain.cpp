// A child for the tests: says "up" once its image runs, then idles until it is ended (60 s at
// most).
//   win32_child.exe --guarded PIDFILE: a host as another user's or an elevated process looks
//   to an ordinary one: its access list grants nothing but what Wine grants anyway (waiting).
//   It writes its process id to PIDFILE and ends once PIDFILE.stop exists (60 s at most).
#include <windows.h>

#include <string>

namespace {

bool GuardItself() {
  ACL none{};
  SECURITY_DESCRIPTOR descriptor{};
  return InitializeAcl(&none, sizeof none, ACL_REVISION) &&
         InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         SetSecurityDescriptorDacl(&descriptor, TRUE, &none, FALSE) &&
         SetKernelObjectSecurity(GetCurrentProcess(), DACL_SECURITY_INFORMATION, &descriptor);
}

bool WritePid(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string pid = std::to_string(GetCurrentProcessId());
  DWORD written = 0;
  const bool ok = WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
  CloseHandle(file);
  return ok;
}

int Guarded(const std::wstring& pidFile) {
  if (!GuardItself() || !WritePid(pidFile)) return 1;
  const std::wstring stop = pidFile + L".stop";
  for (int i = 0; i < 1200; ++i) {
    if (GetFileAttributesW(stop.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    Sleep(50);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--guarded") return Guarded(argv[2]);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "up\n", 3, &written, nullptr);
  Sleep(60000);
  return 0;
}
