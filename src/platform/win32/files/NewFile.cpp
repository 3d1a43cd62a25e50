// Creation, writing and flushing of work files.
#include "platform/win32/files/NewFile.h"

#include <algorithm>

#include "platform/win32/files/HostLink.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Wine.h"

namespace {

// Readable too: a patch is decoded through a writable view of the file, which needs both.
TFileHandle CreateNew(const std::wstring& wide) {
  return TFileHandle(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

TFileHandle CreateWorkFile(const std::string& path) {
  const std::wstring wide = AbsoluteWidePath(path);
  RemoveEntry(path);
  TFileHandle file = CreateNew(wide);
  // Under Wine a host link to nothing is found by no call but this one, which it fails.
  if (!file && GetLastError() == ERROR_FILE_EXISTS && UnderWine()) {
    RemoveHostLink(wide, path);
    file = CreateNew(wide);
  }
  if (!file) ThrowLastError("cannot create " + path);
  return file;
}

void WriteAll(const TFileHandle& file, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.Get(), data.data(), chunk, &written, nullptr))
      ThrowLastError("cannot write " + path);
    data.remove_prefix(written);
  }
}

void FlushFile(const TFileHandle& file, const std::string& path) {
  if (!FlushFileBuffers(file.Get())) ThrowLastError("cannot flush " + path);
}
