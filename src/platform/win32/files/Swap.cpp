// The swap: a hard link and one replacing rename where possible, two renames otherwise.
#include "platform/win32/files/Swap.h"

#include "platform/win32/files/CarryOver.h"
#include "platform/win32/files/HostLink.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/system/SystemError.h"

namespace {

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

struct TSwapPaths {
  std::wstring installed, copy, kept;
};

bool Exists(const std::wstring& path, const std::string& shown) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return false;
  throw TWin32Error("cannot inspect " + shown, code);
}

void Move(const std::wstring& from, const std::wstring& to, DWORD flags, const std::string& what) {
  if (!MoveFileExW(from.c_str(), to.c_str(), flags)) ThrowLastError(what);
}

// A running program or loaded library (its image is mapped) refuses being opened for writing;
// so does a file another program holds open without sharing writes. Such a file can be
// renamed but not replaced, and a link to it made now could not be removed again.
bool InUse(const std::wstring& path) {
  const HANDLE probe = CreateFileW(path.c_str(), FILE_WRITE_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

DWORD Settable(DWORD attributes) {
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// False, with the link and the attributes undone, where the replacing rename is refused (a
// running program). A read-only installed file is made writable for the rename, which would
// fail on it; the kept name, a link of the same file, gets the attribute back afterwards.
bool LinkAndReplace(const TSwapPaths& p, DWORD attributes, const std::string& kept) {
  if (!CreateHardLinkW(p.kept.c_str(), p.installed.c_str(), nullptr)) return false;
  const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  if (readOnly)
    SetFileAttributesW(p.installed.c_str(), Settable(attributes & ~FILE_ATTRIBUTE_READONLY));
  if (MoveFileExW(p.copy.c_str(), p.installed.c_str(), kReplace)) {
    if (readOnly) SetFileAttributesW(p.kept.c_str(), attributes);
    return true;
  }
  if (readOnly) SetFileAttributesW(p.installed.c_str(), attributes);
  RemoveEntry(kept);
  return false;
}

// Raises the calling thread's priority while it lives: between two renames it is not to be
// put aside for other work.
class TUrgent {
 public:
  TUrgent() : before_(GetThreadPriority(GetCurrentThread())) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  }
  ~TUrgent() { SetThreadPriority(GetCurrentThread(), before_); }
  TUrgent(const TUrgent&) = delete;
  TUrgent& operator=(const TUrgent&) = delete;

 private:
  int before_;
};

// Between the two renames no file holds the installed name, so nothing else happens there: no
// flush of the first rename (the second, written through, carries it) and no other work. A
// kill there leaves NAME.del and a whole NAME.bak, which the next run of either completes.
void RenameAwayAndMoveIn(const TSwapPaths& p, const std::string& installed, const std::string& copy,
                         const std::string& kept) {
  DWORD code = ERROR_SUCCESS;
  {
    const TUrgent urgent;
    if (!MoveFileExW(p.installed.c_str(), p.kept.c_str(), 0))
      ThrowLastError("cannot rename " + installed + " to " + kept);
    if (!MoveFileExW(p.copy.c_str(), p.installed.c_str(), kReplace)) code = GetLastError();
  }
  if (code == ERROR_SUCCESS) return;
  MoveFileExW(p.kept.c_str(), p.installed.c_str(), MOVEFILE_WRITE_THROUGH);
  throw TWin32Error("cannot move " + copy + " to " + installed, code);
}

}  // namespace

TSwapWay SwapIn(const std::string& installed, const std::string& copy, const std::string& kept) {
  const TSwapPaths p{AbsoluteWidePath(installed), AbsoluteWidePath(copy), AbsoluteWidePath(kept)};
  if (!Exists(p.installed, installed)) {
    Move(p.copy, p.installed, MOVEFILE_WRITE_THROUGH, "cannot move " + copy + " to " + installed);
    return TSwapWay::New;
  }
  if (Exists(p.kept, kept))
    throw TWin32Error("cannot keep " + installed + " as " + kept, ERROR_ALREADY_EXISTS);
  const DWORD attributes = GetFileAttributesW(p.installed.c_str());
  CarryAttributesAndAcl(installed, copy);
  const bool hostLink = IsHostLinkAt(p.installed);
  if (!InUse(p.installed) && LinkAndReplace(p, attributes, kept)) return TSwapWay::Replaced;
  // Under Wine a rename through a host link moves what it names, out of wherever it lies.
  if (hostLink)
    throw TWin32Error("cannot keep " + installed + " as " + kept +
                          ": it is a link on the host, and renaming it would move what it names",
                      ERROR_CANT_ACCESS_FILE);
  RenameAwayAndMoveIn(p, installed, copy, kept);
  return TSwapWay::RenamedAway;
}
