// Writing, flushing and reading back a work file.
#include "platform/win32/files/WorkFile.h"

#include <algorithm>
#include <vector>

#include "core/FileError.h"
#include "platform/win32/files/CarryOver.h"
#include "platform/win32/files/NewFile.h"
#include "platform/win32/files/OutputMapping.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"

TWin32WorkFile::TWin32WorkFile(TFileHandle file, std::string path, int64_t resumed)
    : file_(std::move(file)), path_(std::move(path)), resumed_(resumed) {}

void TWin32WorkFile::Check(bool ok, const std::string& what) const {
  if (!ok)
    throw EFileError("cannot " + what + " " + path_ + ": " + SystemErrorText(GetLastError()));
}

void TWin32WorkFile::Write(const char* data, std::size_t size) {
  if (!file_) throw EFileError("cannot write " + path_ + ": the file is closed");
  try {
    WriteAll(file_, std::string_view(data, size), path_);
  } catch (const TWin32Error& e) {
    throw EFileError(e.what());
  }
  written_ += static_cast<int64_t>(size);
}

void TWin32WorkFile::Sync() {
  if (file_) Check(FlushFileBuffers(file_.Get()) != 0, "flush");
}

void TWin32WorkFile::Close() {
  if (!file_) return;
  Sync();
  const HANDLE handle = file_.Release();
  Check(CloseHandle(handle) != 0, "close");
}

// The attributes and the access list go with the swap itself; here only a check that there is
// an installed file to take them from.
bool TWin32WorkFile::CopyPermissions(const std::string& installed) {
  try {
    return GetFileAttributesW(AbsoluteWidePath(installed).c_str()) != INVALID_FILE_ATTRIBUTES;
  } catch (const TWin32Error&) {
    return false;
  }
}

void TWin32WorkFile::StartOver() {
  LARGE_INTEGER start{};
  Check(SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN) != 0, "rewind");
  Check(SetEndOfFile(file_.Get()) != 0, "empty");
  resumed_ = 0;
  written_ = 0;
}

std::unique_ptr<TOutputMapping> TWin32WorkFile::MapOutput(int64_t room, std::string& why) {
  if (!file_ || End() != 0) {
    why = path_ + ": only a new file with nothing written is mapped";
    return nullptr;
  }
  return MapOutputFile(
      file_.Get(), path_, room, [this](int64_t size) { written_ = size; }, why);
}

void TWin32WorkFile::ReadResumed(TStream& sink) const {
  const TFileHandle reader(CreateFileW(AbsoluteWidePath(path_).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  Check(static_cast<bool>(reader), "read back");
  std::vector<char> buffer(64 * 1024);
  for (int64_t left = resumed_; left > 0;) {
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(left, buffer.size()));
    Check(ReadFile(reader.Get(), buffer.data(), want, &read, nullptr) != 0, "read back");
    if (read == 0) throw EFileError("cannot read back " + path_ + ": it got shorter");
    sink.Write(buffer.data(), read);
    left -= read;
  }
}
