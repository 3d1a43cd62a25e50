// Whole files on the wide Win32 calls, with the promises the POSIX side keeps: a list or
// Config.ini replaced in one step once its bytes are on disk, scratch files that are removed.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/Utf8Path.h"
#include "platform/win32/files/FileHandle.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"
#include "publish/Output.h"

namespace {

// The wide calls need no current directory of their own: relative paths are made absolute.
std::wstring WidePath(const std::string& path) {
  return std::filesystem::absolute(Utf8Path(path)).wstring();
}

TFileHandle Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  const DWORD share = access == GENERIC_READ ? FILE_SHARE_READ : 0;
  TFileHandle file(
      CreateFileW(WidePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr));
  if (!file) ThrowLastError("cannot open " + path);
  return file;
}

void WriteAll(const TFileHandle& file, const std::string& content, const std::string& path) {
  for (std::size_t done = 0; done < content.size();) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 30));
    DWORD wrote = 0;
    if (!WriteFile(file.Get(), content.data() + done, piece, &wrote, nullptr))
      ThrowLastError("cannot write " + path);
    done += wrote;
  }
}

// Deletes a file of ours when its holder goes.
class TRemovedAtEnd {
 public:
  explicit TRemovedAtEnd(std::wstring path) : path_(std::move(path)) {}
  ~TRemovedAtEnd() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  TRemovedAtEnd(const TRemovedAtEnd&) = delete;
  TRemovedAtEnd& operator=(const TRemovedAtEnd&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::wstring path_;
};

// A new file beside `path`, under a name that nothing held.
TFileHandle NewFileBeside(const std::string& path, std::string& temp) {
  for (int attempt = 0;; ++attempt) {
    temp = path + ".new-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    TFileHandle file(CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    if (GetLastError() != ERROR_FILE_EXISTS || attempt >= 100)
      ThrowLastError("cannot create a file beside " + path);
  }
}

}  // namespace

void ReadFileBlocks(const std::string& path,
                    const std::function<void(const char* data, std::size_t size)>& each) {
  const TFileHandle file = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  std::vector<char> buffer(kReadBlockSize);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      ThrowLastError("cannot read " + path);
    if (got == 0) return;
    each(buffer.data(), got);
  }
}

void ReplaceWholeFile(const std::string& path, const std::string& content) {
  std::string temp;
  TFileHandle file = NewFileBeside(path, temp);
  TRemovedAtEnd removed(WidePath(temp));
  WriteAll(file, content, temp);
  if (!FlushFileBuffers(file.Get())) ThrowLastError("cannot flush " + temp);
  if (!CloseHandle(file.Release())) ThrowLastError("cannot close " + temp);
  if (!MoveFileExW(WidePath(temp).c_str(), WidePath(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ThrowLastError("cannot rename " + temp + " to " + path);
  removed.Keep();
}

void WithScratchFile(const std::string& content,
                     const std::function<void(const std::string& path)>& use) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, dir)) ThrowLastError("cannot find the temporary directory");
  // Makes the file, under a name no other file had.
  if (!GetTempFileNameW(dir, L"upb", 0, name))
    ThrowLastError("cannot create a scratch file in " + Utf16ToUtf8(dir));
  const TRemovedAtEnd removed(name);
  const std::string path = Utf16ToUtf8(name);
  {
    const TFileHandle file = Open(path, GENERIC_WRITE, TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY);
    WriteAll(file, content, path);
  }
  use(path);
}
