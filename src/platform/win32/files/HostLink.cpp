// Telling a host link under Wine by the name Wine gives its handle, and removing one by renaming
// a file of the updater's own over it.
#include "platform/win32/files/HostLink.h"

#include <winternl.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/files/StoredName.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Wine.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name the system gives an open handle; under Wine "\??\Z:\dir\name", links resolved.
std::optional<std::wstring> HandleName(HANDLE handle) {
  std::vector<unsigned char> buffer(2048);
  for (int attempt = 0; attempt < 2; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                                          static_cast<ULONG>(buffer.size()), &needed);
    if (NT_SUCCESS(status)) {
      const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
      return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
    }
    if (needed <= buffer.size()) return std::nullopt;
    buffer.resize(needed);
  }
  return std::nullopt;
}

std::optional<std::wstring> DirectoryName(const std::wstring& path) {
  const TFileHandle dir(CreateFileW(WideParent(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir) return std::nullopt;
  return HandleName(dir.Get());
}

// A new file beside `path` that goes when its handle closes, so that no end of the process
// leaves it behind.
TFileHandle NewPlaceholder(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = L".updater-unlink-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++);
    TFileHandle file(CreateFileW(WideJoined(WideParent(path), name).c_str(), DELETE, 0, nullptr,
                                 CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return TFileHandle();
}

// A rename through the file's own handle, so that the deletion at its close follows it.
bool RenameOver(HANDLE file, const std::wstring& path) {
  const std::size_t bytes = path.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, path.data(), bytes);
  return SetFileInformationByHandle(file, FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

bool IsHostLink(HANDLE entry, const std::wstring& path) {
  if (!UnderWine()) return false;
  const auto name = HandleName(entry);
  const auto dir = DirectoryName(path);
  const auto stored = StoredName(path);
  return !name || !dir || !stored || *name != WideJoined(*dir, *stored);
}

bool IsHostLinkAt(const std::wstring& path) {
  if (!UnderWine()) return false;
  const TFileHandle entry(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return entry && IsHostLink(entry.Get(), path);
}

void RemoveHostLink(const std::wstring& path, const std::string& shown) {
  const TFileHandle placeholder = NewPlaceholder(path);
  if (!placeholder) ThrowLastError("cannot make a file beside " + shown + " to replace it");
  if (!RenameOver(placeholder.Get(), path))
    ThrowLastError("cannot remove the host link " + shown +
                   " (Wine replaces a link only to a file that is not open)");
}
