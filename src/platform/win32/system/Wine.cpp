// Telling Wine by its own ntdll export.
#include "platform/win32/system/Wine.h"

#include <windows.h>

bool UnderWine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}
