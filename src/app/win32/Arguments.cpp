// Arguments and the program's directory, from the wide calls.
#include "app/win32/Arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/system/LocalMemory.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) ThrowLastError("cannot split the command line");
  const TLocalMemory owned(wide);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf16ToUtf8(wide[i]));
  return args;
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) ThrowLastError("cannot find the program's own path");
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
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
