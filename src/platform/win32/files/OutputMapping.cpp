#include "platform/win32/files/OutputMapping.h"

#include <utility>

#include "core/FileError.h"
#include "platform/win32/system/OwnedHandle.h"
#include "platform/win32/system/SystemError.h"

namespace {

void CloseSection(HANDLE section) {
  CloseHandle(section);
}
using TSection = win32::TOwnedHandle<HANDLE, &CloseSection>;

// The file's end at `size`: set where the file pointer is moved to.
bool SetEnd(HANDLE file, int64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = size;
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

class TWin32OutputMapping : public TOutputMapping {
 public:
  TWin32OutputMapping(HANDLE file, std::string path, TSection section, char* view, std::size_t size,
                      std::function<void(int64_t)> ended)
      : file_(file),
        path_(std::move(path)),
        section_(std::move(section)),
        view_(view),
        size_(size),
        ended_(std::move(ended)) {}
  ~TWin32OutputMapping() override { Unmap(); }
  TWin32OutputMapping(const TWin32OutputMapping&) = delete;
  TWin32OutputMapping& operator=(const TWin32OutputMapping&) = delete;

  std::span<char> Bytes() override { return {view_, view_ ? size_ : 0}; }

  // The view's dirty pages go to the file before it goes; a file with a view cannot be cut.
  void Finish(int64_t size) override {
    if (view_ && !FlushViewOfFile(view_, 0)) Fail("cannot write out");
    Unmap();
    if (!SetEnd(file_, size)) Fail("cannot cut");
    ended_(size);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EFileError(what + " " + path_ + ": " + SystemErrorText(GetLastError()));
  }
  void Unmap() {
    if (view_) UnmapViewOfFile(std::exchange(view_, nullptr));
    section_.Reset();
  }

  HANDLE file_;
  std::string path_;
  TSection section_;
  char* view_;
  std::size_t size_;
  std::function<void(int64_t)> ended_;
};

}  // namespace

std::unique_ptr<TOutputMapping> MapOutputFile(HANDLE file, const std::string& path, int64_t room,
                                              std::function<void(int64_t)> ended,
                                              std::string& why) {
  if (room <= 0) {
    why = path + ": nothing to map";
    return nullptr;
  }
  // The file's clusters are its own before the first write through the view: a page that found
  // no room would be an in-page fault there, where here it is an error with a reason.
  if (!SetEnd(file, room)) {
    why = path + ": cannot reserve " + std::to_string(room) +
          " bytes: " + SystemErrorText(GetLastError());
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(room);
  TSection section(CreateFileMappingW(file, nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(static_cast<uint64_t>(room) >> 32),
                                      static_cast<DWORD>(room & 0xffffffff), nullptr));
  if (!section) {
    why = path + ": CreateFileMapping: " + SystemErrorText(GetLastError());
    return nullptr;
  }
  void* view = MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0, size);
  if (!view) {
    why = path + ": MapViewOfFile: " + SystemErrorText(GetLastError());
    return nullptr;
  }
  return std::make_unique<TWin32OutputMapping>(file, path, std::move(section),
                                               static_cast<char*>(view), size, std::move(ended));
}
