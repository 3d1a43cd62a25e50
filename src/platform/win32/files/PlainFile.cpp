// Opening regular files of one name only.
#include "platform/win32/files/PlainFile.h"

#include "platform/win32/files/HostLink.h"
#include "platform/win32/files/OpenAlways.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"

namespace {

TFileHandle Open(const std::wstring& wide, DWORD access, DWORD disposition) {
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  if (disposition == OPEN_ALWAYS) return OpenAlways(wide, access, FILE_SHARE_READ, kFlags);
  return TFileHandle(
      CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, disposition, kFlags, nullptr));
}

}  // namespace

std::optional<TFileHandle> OpenPlainFile(const std::string& path, DWORD access, DWORD disposition,
                                         TPlainFileInfo* info, bool anyLinks) {
  const std::wstring wide = AbsoluteWidePath(path);
  TFileHandle file = Open(wide, access, disposition);
  if (!file) {
    const DWORD code = GetLastError();
    // Nothing there is an answer only where nothing is made; where the file is to be made, a
    // missing directory is a failure like any other.
    const bool makes = disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING;
    if (!makes && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND))
      return std::nullopt;
    throw TWin32Error((makes ? "cannot create or open " : "cannot open ") + path, code);
  }
  BY_HANDLE_FILE_INFORMATION about{};
  if (!GetFileInformationByHandle(file.Get(), &about)) ThrowLastError("cannot inspect " + path);
  if (about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  if (IsHostLink(file.Get(), wide)) return std::nullopt;
  if (!anyLinks && about.nNumberOfLinks != 1) return std::nullopt;
  if (info) info->size = static_cast<long long>(about.nFileSizeHigh) << 32 | about.nFileSizeLow;
  return file;
}
