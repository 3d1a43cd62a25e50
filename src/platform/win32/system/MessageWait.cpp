// Waits that dispatch the thread's messages.
#include "platform/win32/system/MessageWait.h"

#include "platform/win32/system/SystemError.h"

TWakeEvent::TWakeEvent() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (!handle_) ThrowLastError("cannot create an event");
}

TWakeEvent::~TWakeEvent() {
  CloseHandle(handle_);
}

void DispatchPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool WaitDispatching(HANDLE event, DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    const DWORD count = event ? 1 : 0;
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(count, event ? &event : nullptr, left, QS_ALLINPUT, 0);
    if (event && woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_OBJECT_0 + count) DispatchPendingMessages();
    if (woke == WAIT_TIMEOUT || left == 0) return false;
    if (woke == WAIT_FAILED) ThrowLastError("cannot wait for messages");
  }
}
