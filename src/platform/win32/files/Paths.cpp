// Conversion and checking of the paths given to the file primitives.
#include "platform/win32/files/Paths.h"

#include <cwchar>

#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool IsAbsolute(const std::wstring& path) {
  // The separator is required: "C:name" depends on the drive's current directory and is refused.
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]))
    return true;
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

// From this length on a path takes the extended form: a directory's limit, MAX_PATH less room
// for an 8.3 name, is the tightest of the W calls' limits.
constexpr std::size_t kLongPath = MAX_PATH - 12;
constexpr wchar_t kExtended[] = L"\\\\?\\";
constexpr wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A device's path ("\\.\CON") or one in the extended form already.
bool IsDevicePath(const std::wstring& path) {
  return StartsWith(path, L"\\\\.\\") || StartsWith(path, kExtended);
}

// GetFullPathNameW reads the path as every W call would: "/" as "\", "." and ".." resolved.
std::wstring FullPath(const std::wstring& wide, const std::string& shown) {
  // The sizing call counts the terminator and a successful one does not: "C:\a" gives 5, then 4. A
  // result not below the size given is a new size to try.
  for (DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr); size != 0;) {
    std::wstring full(size, L'\0');
    const DWORD used = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (used == 0) break;
    if (used < size) {
      full.resize(used);
      return full;
    }
    size = used;
  }
  // The loop ends only after a call returned 0, so the last error is that call's.
  ThrowLastError("cannot resolve the path " + shown);
}

std::wstring ExtendedPath(const std::wstring& wide, const std::string& shown) {
  const std::wstring full = FullPath(wide, shown);
  // Asked again after resolving, since "//./name" gets its backslashes only there.
  if (IsDevicePath(full)) return full;
  // "\\server\share" loses its two leading separators and becomes "\\?\UNC\server\share".
  if (IsSeparator(full[0])) return kExtendedUnc + full.substr(2);
  return kExtended + full;
}

std::wstring WithoutExtendedPrefix(const std::wstring& path) {
  // The longer prefix goes first, as it begins with the shorter one, which would leave
  // "UNC\server\share".
  if (StartsWith(path, kExtendedUnc)) return L"\\\\" + path.substr(wcslen(kExtendedUnc));
  if (StartsWith(path, kExtended)) return path.substr(wcslen(kExtended));
  return path;
}

std::wstring ShortPath(const std::wstring& path) {
  for (DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0); size != 0;) {
    std::wstring shortened(size, L'\0');
    const DWORD used = GetShortPathNameW(path.c_str(), shortened.data(), size);
    if (used == 0) break;
    if (used < size) {
      shortened.resize(used);
      return shortened;
    }
    size = used;
  }
  // Failure is an empty result, not an exception, so that the caller can fall back on the path it
  // has.
  return {};
}

bool FitsAsCurrentDirectory(const std::wstring& dir) {
  const bool closed = !dir.empty() && IsSeparator(dir.back());
  // The strict comparison leaves room for the terminator: with MAX_PATH at 260, a directory of 258
  // characters without a closing separator fits and one of 259 does not.
  return dir.size() + (closed ? 0 : 1) < MAX_PATH;
}

}  // namespace

std::wstring AbsoluteWidePath(const std::string& path) {
  std::wstring wide = Utf8ToUtf16(path);
  if (!IsAbsolute(wide)) throw TWin32Error("not an absolute path: " + path, ERROR_BAD_PATHNAME);
  // With the limit at 248, a path of 247 characters is returned unchanged and one of 248 is
  // extended.
  if (wide.size() < kLongPath || IsDevicePath(wide)) return wide;
  return ExtendedPath(wide, path);
}

std::wstring CurrentDirectoryPath(const std::string& dir) {
  const std::wstring wide = AbsoluteWidePath(dir);
  const std::wstring given = WithoutExtendedPrefix(wide);
  if (FitsAsCurrentDirectory(given)) return given;
  // The short form is asked for through the path that may carry the extended prefix, so that a
  // long one is accepted, and the prefix is taken off before measuring.
  const std::wstring shortened = WithoutExtendedPrefix(ShortPath(wide));
  return !shortened.empty() && FitsAsCurrentDirectory(shortened) ? shortened : given;
}

std::wstring WideParent(const std::wstring& path) {
  const std::size_t last = path.find_last_of(L"\\/");
  // The empty result suits WideJoined, which then gives the bare name back.
  if (last == std::wstring::npos) return {};
  std::wstring parent = path.substr(0, last);
  // Cutting "C:\name" leaves "C:" and cutting "\name" leaves nothing; the separator put back makes
  // each a root again.
  if (parent.empty() || parent.back() == L':') parent += L'\\';
  return parent;
}

std::wstring WideJoined(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty() || IsSeparator(dir.back())) return dir + name;
  return dir + L'\\' + name;
}
