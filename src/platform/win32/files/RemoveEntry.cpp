// Removal through a handle on the entry itself, so that a link is removed and not followed.
#include "platform/win32/files/RemoveEntry.h"

#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/HostLink.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"

namespace {

// Windows 10 1809's FileDispositionInfoEx; older headers and Wine 8 lack it.
constexpr auto kDispositionInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileIdExtdDirectoryRestartInfo + 1);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

TFileHandle OpenEntry(const std::wstring& wide) {
  return TFileHandle(
      CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool SetAttributes(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

bool MarkDeleted(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
}

// Where the system can delete a read-only entry outright, the attribute is never touched:
// a hard link shares it with the installed file.
bool MarkDeletedIgnoringReadOnly(HANDLE entry) {
  const DWORD flags = kDispositionDelete | kDispositionIgnoreReadOnly;
  return SetFileInformationByHandle(entry, kDispositionInfoEx, const_cast<DWORD*>(&flags),
                                    sizeof flags);
}

// Otherwise the read-only bit is cleared for the deletion and set again, for the sake of any
// other link of the same file, whether the deletion worked or not.
void MarkReadOnlyDeleted(HANDLE entry, DWORD attributes, const std::string& path) {
  if (!SetAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY))
    ThrowLastError("cannot clear the read-only attribute of " + path);
  const bool deleted = MarkDeleted(entry);
  const DWORD code = GetLastError();
  SetAttributes(entry, attributes);
  if (!deleted) throw TWin32Error("cannot remove " + path, code);
}

}  // namespace

bool RemoveEntry(const std::string& path) {
  const std::wstring wide = AbsoluteWidePath(path);
  TFileHandle entry = OpenEntry(wide);
  if (!entry) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return false;
    throw TWin32Error("cannot open " + path + " to remove it", code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.Get(), &info)) ThrowLastError("cannot inspect " + path);
  // Wine shows a link to a directory as a reparse point by name only, not through the handle.
  const DWORD byName = GetFileAttributesW(wide.c_str());
  const DWORD attributes =
      info.dwFileAttributes |
      (byName != INVALID_FILE_ATTRIBUTES ? byName & FILE_ATTRIBUTE_REPARSE_POINT : 0);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    throw TWin32Error("a directory holds the name " + path, ERROR_DIRECTORY);
  // Under Wine the handle is on what a host link names, and a deletion through it would go there.
  if (IsHostLink(entry.Get(), wide)) {
    entry.Close();
    RemoveHostLink(wide, path);
    return true;
  }
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) {
    if (!MarkDeleted(entry.Get())) ThrowLastError("cannot remove " + path);
  } else if (!MarkDeletedIgnoringReadOnly(entry.Get())) {
    MarkReadOnlyDeleted(entry.Get(), attributes, path);
  }
  return true;
}
