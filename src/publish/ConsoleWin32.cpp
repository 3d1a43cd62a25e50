// On Windows the narrow arguments are in the ANSI code page and the C runtime's text mode turns
// "\n" into "\r\n": the wide command line and binary streams give what Linux gives.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "app/win32/Arguments.h"
#include "publish/Console.h"

void UseUtf8Streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  const HANDLE error = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  if (GetConsoleMode(error, &mode)) {
    SetConsoleOutputCP(CP_UTF8);  // the messages name files in UTF-8
    // A console decodes each write alone: byte by byte, no character of several bytes shows.
    std::setvbuf(stderr, nullptr, _IOFBF, 4096);
  }
}

std::vector<std::string> ToolArguments(int, char**) {
  return Utf8Arguments();
}
