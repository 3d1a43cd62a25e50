// Arguments and the program's directory, from the wide calls.
#include "app/win32/Arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/LocalMemory.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/Utf16.h"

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
  std::string utf8 = Utf16ToUtf8(path);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}
