// NTSTATUS to the Win32 error whose text the system has.
#include "platform/win32/system/NtStatus.h"

#include <winternl.h>

#include "platform/win32/system/SystemError.h"

void CheckNtStatus(LONG status, const std::string& what) {
  if (status >= 0) return;
  throw TWin32Error(what, RtlNtStatusToDosError(status));
}
