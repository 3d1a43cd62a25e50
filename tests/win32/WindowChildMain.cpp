// The window as the program opens it, for the test that runs it where no window can be made.
#include "app/win32/WindowsModes.h"
#include "support/IdlePlatform.h"

int main() {
  win32_test::TIdlePlatform platform;
  return RunWin32Window(platform.Platform(), TRunPlace{}, TCommandLine{});  // never runs
}
