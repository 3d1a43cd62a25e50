// The run lock on a file opened without sharing.
#include "platform/win32/files/LockFile.h"

#include "platform/win32/files/HostLink.h"
#include "platform/win32/files/OpenAlways.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"

namespace {

// Only a plain file of one name: a lock through a link would hold some other file shut.
void RequirePlainFile(const TFileHandle& lock, const std::wstring& wide, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(lock.Get(), &info)) ThrowLastError("cannot inspect " + path);
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      IsHostLink(lock.Get(), wide))
    throw TWin32Error("the lock file " + path + " is a link or a directory",
                      ERROR_CANT_ACCESS_FILE);
  if (info.nNumberOfLinks != 1)
    throw TWin32Error("the lock file " + path + " has other names (hard links)",
                      ERROR_CANT_ACCESS_FILE);
}

}  // namespace

std::optional<TFileHandle> TryLock(const std::string& path) {
  const std::wstring wide = AbsoluteWidePath(path);
  TFileHandle lock = OpenAlways(wide, GENERIC_READ | GENERIC_WRITE, 0,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!lock) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) return std::nullopt;
    throw TWin32Error("cannot open the lock file " + path, code);
  }
  RequirePlainFile(lock, wide, path);
  return lock;
}
