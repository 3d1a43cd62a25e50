// Stored names through a directory search of one name.
#include "platform/win32/StoredName.h"

#include <windows.h>

std::optional<std::wstring> StoredName(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return std::wstring(found.cFileName);
}
