// The Windows bindings, one of each for the whole program.
#include "platform/WindowsPlatform.h"

#include "platform/win32/files/IniText.h"
#include "platform/win32/files/Win32RunFiles.h"
#include "platform/win32/http/WinHttpClients.h"
#include "platform/win32/process/Win32EventPump.h"
#include "platform/win32/process/Win32ProcessWatch.h"
#include "platform/zstd/PatchDecoder.h"

TWin32System& WindowsSystem() {
  static TWin32System system;
  return system;
}

TRunPlatform WindowsPlatform() {
  static TWinHttpClients http;
  static TWin32RunFiles files;
  static TWin32EventPump events;
  static TZstdPatchDecoder patches;
  TWin32System& system = WindowsSystem();
  // Config.ini and lists as Windows editors write them.
  return TRunPlatform{http, files, events, system, system, WindowsIniTextDecoder(), &patches};
}
