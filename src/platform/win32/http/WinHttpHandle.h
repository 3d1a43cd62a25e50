#pragma once
// Owns a WinHTTP handle (session, connection or request), closed once.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include "platform/win32/system/OwnedHandle.h"

namespace win32 {

inline void CloseWinHttpHandle(HINTERNET handle) {
  WinHttpCloseHandle(handle);
}

using TWinHttpHandle = TOwnedHandle<HINTERNET, CloseWinHttpHandle>;

}  // namespace win32
