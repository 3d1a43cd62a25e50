// The window's stand-in: the console modes work without it.
#include "app/win32/NoWindow.h"

#include <cstdio>

int RunWin32Window(TRunPlatform, const TRunPlace&, const TCommandLine&) {
  std::fputs("window not built\n", stderr);
  return ExitFailed;
}
