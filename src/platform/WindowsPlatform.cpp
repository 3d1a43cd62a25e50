// The Windows bindings, one of each for the whole program.
#include "platform/WindowsPlatform.h"

#include "platform/win32/files/IniText.h"
#include "platform/win32/files/Win32RunFiles.h"
#include "platform/win32/http/WinHttpClients.h"
#include "platform/win32/process/SystemRandom.h"
#include "platform/win32/process/Win32Clock.h"
#include "platform/win32/process/Win32EventPump.h"
#include "platform/win32/process/Win32ProcessWatch.h"
#include "platform/zstd/PatchDecoder.h"

TWin32ProcessWatch& WindowsProcessWatch() {
  static TWin32ProcessWatch processes;
  return processes;
}

TRunPlatform WindowsPlatform() {
  static TWinHttpClients http;
  static TWin32RunFiles files;
  static TWin32EventPump events;
  static TWin32Clock clock;
  static TSystemRandom random;
  static TZstdPatchDecoder patches;
  // Config.ini and lists as Windows editors write them.
  return TRunPlatform{
      http,    files,   events, clock, WindowsProcessWatch(), WindowsIniTextDecoder(),
      &random, &patches};
}
