#pragma once
// Which names from an update list a Windows directory cannot hold as files of their own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windows_names {

enum class TFault {
  None,
  Empty,
  NotUtf8,             // cannot become the UTF-16 name that Windows stores
  Device,              // CON, NUL, COM1, ... with any extension: opens a device, not a file
  TrailingDotOrSpace,  // Win32 drops it, so the name means another file
  ReservedCharacter,   // < > " / \ | ? * :
  ControlCharacter,    // U+0001 to U+001F, and NUL
  ShortNameAlias,      // NAME~1.EXT may be the 8.3 alias of another file in the directory
  CaseCollision,       // equals another entry's name when case is ignored
  WorkNameCollision,   // equals another entry's NAME.bak or NAME.del, or one of the updater's
                       // own files, when case is ignored
};

// The first reason why `name` alone cannot name a file, or None.
TFault NameFault(std::string_view name);

struct TRefusal {
  std::size_t index;  // into the names given
  TFault fault;
};

// The entries of `names` (in list order) that a run on Windows must refuse, each with its
// reason. `ownFiles` are the updater's own file names in the directory (the lock, the state).
// Names equal byte for byte are not a collision here: they are one file on every system.
std::vector<TRefusal> RefusedNames(const std::vector<std::string>& names,
                                   const std::vector<std::string>& ownFiles);

// The length of `name` in UTF-16 units, in which Windows measures a name in a directory (255 at
// most); nothing when it is not UTF-8.
std::optional<std::size_t> Utf16Length(std::string_view name);

// The form in which Win32 compares `name` in a directory, as UTF-8: trailing dots and blanks
// dropped (Win32 drops them from a path) and upper case as NTFS folds it. A name that is not
// UTF-8 stands as it is.
std::string ComparisonKey(std::string_view name);

// "a device name such as CON or NUL", for messages and test names.
const char* Describe(TFault fault);

}  // namespace windows_names
