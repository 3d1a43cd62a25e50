// Open, else create new, once more should another creator come between the two.
#include "platform/win32/files/OpenAlways.h"

namespace {

TFileHandle Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags,
                 DWORD disposition) {
  return TFileHandle(
      CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

}  // namespace

TFileHandle OpenAlways(const std::wstring& path, DWORD access, DWORD share, DWORD flags) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    TFileHandle file = Open(path, access, share, flags, OPEN_EXISTING);
    // Only a missing file leads on to creation; a missing directory or a sharing violation goes
    // back to the caller at once.
    if (file || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
    file = Open(path, access, share, flags, CREATE_NEW);
    // Something took the name since the first open, or that open cannot see it, so both steps run
    // once more.
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_CANT_RESOLVE_FILENAME);
  return TFileHandle();
}
