#pragma once
#include <string>

#include "core/GlobalFunction.h"

namespace test_support {

// Keeps the process-wide AppPath, ConfigFile and AppFileName and puts them back when it goes,
// since other tests in this process rely on them. Given a directory, points them there meanwhile.
class ScopedAppPath {
 public:
  ScopedAppPath() = default;
  explicit ScopedAppPath(const std::string& dir) { SetAppPath(dir); }
  ~ScopedAppPath() {
    AppPath = savedAppPath_;
    ConfigFile = savedConfigFile_;
    AppFileName = savedAppFileName_;
  }
  ScopedAppPath(const ScopedAppPath&) = delete;
  ScopedAppPath& operator=(const ScopedAppPath&) = delete;

 private:
  std::string savedAppPath_ = AppPath;
  std::string savedConfigFile_ = ConfigFile;
  std::string savedAppFileName_ = AppFileName;
};

}  // namespace test_support
