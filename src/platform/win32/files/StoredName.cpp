// Stored names through a directory search of one name.
#include "platform/win32/files/StoredName.h"

#include <windows.h>

std::optional<std::wstring> StoredName(const std::wstring& path) {
  // The search handle can be closed before the name is used, because `found` is a local copy of
  // the entry. Closing it here leaves no path on which it leaks.
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return std::wstring(found.cFileName);
}

bool ResolvesToAnotherName(const std::wstring& path) {
  const std::optional<std::wstring> stored = StoredName(path);
  if (!stored) return false;
  const std::size_t last = path.find_last_of(L"\\/");
  // A path without a separator is itself the name; `C:\app\NAME~1.TXT` gives `NAME~1.TXT`, which
  // differs from a stored `Name of file.txt`, while `readme.txt` equals a stored `README.TXT`.
  const std::wstring given = last == std::wstring::npos ? path : path.substr(last + 1);
  return CompareStringOrdinal(given.c_str(), static_cast<int>(given.size()), stored->c_str(),
                              static_cast<int>(stored->size()), TRUE) != CSTR_EQUAL;
}
