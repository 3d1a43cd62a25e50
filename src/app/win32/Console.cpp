// Reaching the parent's console from a GUI-subsystem program.
#include "app/win32/Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

bool Usable(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool IsConsole(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

}  // namespace

void UseParentConsole() {
  const bool out = Usable(STD_OUTPUT_HANDLE);
  const bool err = Usable(STD_ERROR_HANDLE);
  // Inherited handles (a file, a pipe, a console) were taken over by the C runtime at start.
  if (!(out && err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) static_cast<void>(std::freopen("CONOUT$", "wb", stdout));
    if (!err) static_cast<void>(std::freopen("CONOUT$", "wb", stderr));
  }
  // The text is UTF-8 and goes out byte for byte: in text mode the C runtime would take it for
  // the ANSI code page and convert it once more on its way to a console.
  if (IsConsole(stdout) || IsConsole(stderr)) SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Unbuffered, standard error would go out a byte at a time, and a console decodes each write
  // alone: a character of several bytes would never show. The writers flush at line ends.
  std::setvbuf(stderr, nullptr, _IOFBF, 4096);
}

bool ErrorIsConsole() {
  return IsConsole(stderr);
}
