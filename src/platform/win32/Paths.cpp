// Conversion and checking of the paths given to the file primitives.
#include "platform/win32/Paths.h"

#include "platform/win32/SystemError.h"
#include "platform/win32/Utf16.h"

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// At least three characters are needed: "C:\" passes, while "C:", "C:name" and "\name" depend on a
// current drive or directory and fail. In the second form the third character must begin a server
// name, so "\\\x" fails too.
bool IsAbsolute(const std::wstring& path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]))
    return true;
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

}  // namespace

std::wstring AbsoluteWidePath(const std::string& path) {
  std::wstring wide = Utf8ToUtf16(path);
  if (!IsAbsolute(wide)) throw TWin32Error("not an absolute path: " + path, ERROR_BAD_PATHNAME);
  return wide;
}

std::wstring WideParent(const std::wstring& path) {
  const std::size_t last = path.find_last_of(L"\\/");
  // A bare name has no directory part and gives an empty string, which WideJoined takes as no
  // directory at all.
  if (last == std::wstring::npos) return {};
  std::wstring parent = path.substr(0, last);
  // Cutting at the separator loses a root's own: "C:\a" is cut to "C:", which would mean the
  // drive's current directory, and becomes "C:\" again; "\a" is cut to nothing and becomes "\".
  if (parent.empty() || parent.back() == L':') parent += L'\\';
  return parent;
}

std::wstring WideJoined(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty() || IsSeparator(dir.back())) return dir + name;
  return dir + L'\\' + name;
}
