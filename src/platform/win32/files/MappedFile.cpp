/*
 * Maps a whole existing file for reading and hands it out as an object that owns the file handle,
 * the section and the view together. MapFile opens and checks the file, then makes the section and
 * the view in that order; a TWin32Error on the way becomes a null result with its text in the
 * caller's string. The bytes handed out are valid only while the object lives.
 */
#include "platform/win32/files/MappedFile.h"

#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/PlainFile.h"
#include "platform/win32/system/SystemError.h"

namespace {

class TWin32Mapping : public TMappedFile {
 public:
  TWin32Mapping(TFileHandle file, HANDLE section, const void* view, std::size_t size)
      : file_(std::move(file)), section_(section), view_(view), size_(size) {}
  ~TWin32Mapping() override {
    if (view_) UnmapViewOfFile(view_);
    // The file handle closes last, as a member, after view and section are gone.
    if (section_) CloseHandle(section_);
  }
  TWin32Mapping(const TWin32Mapping&) = delete;
  TWin32Mapping& operator=(const TWin32Mapping&) = delete;
  std::string_view Bytes() const override {
    return {static_cast<const char*>(view_), view_ ? size_ : 0};
  }

 private:
  TFileHandle file_;  // held open: no one deletes or truncates the file under the view
  HANDLE section_;
  const void* view_;
  std::size_t size_;
};

}  // namespace

std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why) {
  try {
    TPlainFileInfo info;
    // The last argument accepts a file with several hard links.
    auto file = OpenPlainFile(path, GENERIC_READ, OPEN_EXISTING, &info, true);
    if (!file) {
      why = path + ": not a regular file";
      return nullptr;
    }
    const auto size = static_cast<std::size_t>(info.size);
    // Windows refuses to make a section of an empty file, so this is a mapping without one, whose
    // Bytes() is empty.
    if (size == 0) return std::make_unique<TWin32Mapping>(std::move(*file), nullptr, nullptr, 0);
    HANDLE section = CreateFileMappingW(file->Get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!section) ThrowLastError(path + ": CreateFileMapping");
    const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
      // Saved first, since CloseHandle may change the last error.
      const DWORD code = GetLastError();
      CloseHandle(section);
      throw TWin32Error(path + ": MapViewOfFile", code);
    }
    return std::make_unique<TWin32Mapping>(std::move(*file), section, view, size);
  } catch (const TWin32Error& e) {
    why = e.what();
    return nullptr;
  }
}
