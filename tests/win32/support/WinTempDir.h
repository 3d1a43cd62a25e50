#pragma once
// A fresh directory under the user's temp directory for one test, removed with all it holds.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/win32/system/Utf16.h"
#include "support/Files.h"

namespace win32_test {

class TWinTempDir {
 public:
  TWinTempDir() {
    wchar_t base[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, base)) throw std::runtime_error("no temp directory");
    // Wine reuses process ids from run to run: the clock and a counter make the name new.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      dir_ = std::wstring(base) + L"updater-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++) +
             L"-\u5347\u7EA7";
      if (CreateDirectoryW(dir_.c_str(), nullptr)) return;
    }
    throw std::runtime_error("cannot create " + Utf16ToUtf8(dir_));
  }
  ~TWinTempDir() { RemoveTree(dir_); }
  TWinTempDir(const TWinTempDir&) = delete;
  TWinTempDir& operator=(const TWinTempDir&) = delete;

  // The absolute UTF-8 path of `name` in the directory.
  std::string Path(const std::string& name) const { return Utf16ToUtf8(dir_) + "\\" + name; }
  std::wstring Wide(const std::string& name) const { return dir_ + L"\\" + Utf8ToUtf16(name); }
  const std::wstring& Dir() const { return dir_; }

 private:
  std::wstring dir_;
};

}  // namespace win32_test
