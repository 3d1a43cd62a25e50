// A child for the tests: says "up" once its image runs, then idles until it is ended (60 s at
// most).
#include <windows.h>

int main() {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "up\n", 3, &written, nullptr);
  Sleep(60000);
  return 0;
}
