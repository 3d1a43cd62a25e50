#pragma once
// Texts for the errors an update meets most, for where the system has none: Wine's winhttp.dll
// carries no message table, and its system table knows no certificate error.
#include <windows.h>

// The text for `code` (a WinHTTP error or a certificate HRESULT), or null when it is not one
// of the common ones.
const char* KnownErrorText(DWORD code);
