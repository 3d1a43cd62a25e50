/*
 * Reads a file's volume serial number and index through a briefly opened handle.
 */
#include <windows.h>

#include "platform/win32/system/Utf16.h"
#include "support/FileIdentity.h"

namespace test_support {

FileIdentity IdentityOf(const std::string& path) {
  // Access 0 is enough to query the file, and backup semantics lets directories open too.
  const HANDLE file = CreateFileW(Utf8ToUtf16(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {0, 0};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known) return {0, 0};
  // Widened before the shift, since a DWORD has 32 bits: high 1 and low 2 give 0x100000002.
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace test_support
