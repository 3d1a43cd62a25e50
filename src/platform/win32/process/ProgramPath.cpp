#include "platform/win32/process/ProgramPath.h"

#include <windows.h>

#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

std::wstring ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string ProgramPath() {
  std::wstring path = ModuleFileName();
  if (path.empty()) ThrowLastError("cannot find the program's own path");
  // A program started by its extended path ("\\?\C:\...") is reported so; the run's paths
  // take that form themselves where they need it.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path.replace(0, 8, L"\\\\");
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path.erase(0, 4);
  }
  // As the system writes it, with '\' between its parts, so that every path the program
  // shows is a Windows path.
  return Utf16ToUtf8(path);
}
