#pragma once
// What a run left in the application directory, for the tests of whole runs.
#include <filesystem>
#include <set>
#include <string>

#include "core/StateFileName.h"

namespace test_support {

// The names in the application directory `dir`, without Config.ini, the saved list, the lock and
// the record of the last run's entries.
inline std::set<std::string> AppEntryNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "Config.ini" && name != "list.ini" && name != kLockFileName &&
        name != kEntriesFileName)
      names.insert(name);
  }
  return names;
}

}  // namespace test_support
