/*
 * Reads a whole file into memory, block by block, and gives up once it outgrows a limit.
 * ReadTextFile opens the path, checks the kind and the size, and hands the handle to ReadUpTo.
 * That returns nullopt both for a failed read and for too much text, so the thread's last error,
 * cleared just before the call, tells the two apart.
 */
#include "platform/win32/files/TextFile.h"

#include <vector>

#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"

namespace {

TFileText Failed(const std::string& path, const std::string& why) {
  return {std::nullopt, "cannot read " + path + ": " + why};
}

}  // namespace

std::optional<std::string> ReadUpTo(const TFileHandle& file, std::size_t limit) {
  std::string text;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
      return std::nullopt;
    if (read == 0) return text;
    text.append(buffer.data(), read);
    // Checked after each block, so `text` can pass the limit by at most one block before it is
    // dropped; exactly `limit` bytes are still accepted.
    if (text.size() > limit) return std::nullopt;
  }
}

TFileText ReadTextFile(const std::string& path, std::size_t limit) {
  try {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const TFileHandle file(CreateFileW(AbsoluteWidePath(path).c_str(), GENERIC_READ, kShare,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failed(path, SystemErrorText(GetLastError()));
    BY_HANDLE_FILE_INFORMATION about{};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.Get(), &about) ||
        (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return Failed(path, "not a regular file");
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined:
    // high 1 and low 5 give 4294967301.
    const unsigned long long size =
        static_cast<unsigned long long>(about.nFileSizeHigh) << 32 | about.nFileSizeLow;
    const std::string tooLarge = "larger than " + std::to_string(limit) + " bytes";
    if (size > limit) return Failed(path, tooLarge);
    SetLastError(ERROR_SUCCESS);  // still so after the last read when the file only grew
    std::optional<std::string> text = ReadUpTo(file, limit);
    if (!text) return Failed(path, GetLastError() ? SystemErrorText(GetLastError()) : tooLarge);
    return {std::move(text), {}};
  } catch (const TWin32Error& e) {
    return Failed(path, e.what());
  }
}
