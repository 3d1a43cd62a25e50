// Arguments from the wide command line.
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
  // The array is one block from CommandLineToArgvW; it gets its owner before the conversions, so
  // an exception there does not leak it.
  const TLocalMemory owned(wide);
  std::vector<std::string> args;
  // Index 0 is the program's name: "updater.exe --check" gives count 2 and one argument.
  for (int i = 1; i < count; ++i) args.push_back(Utf16ToUtf8(wide[i]));
  return args;
}
