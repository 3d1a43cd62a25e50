#include "core/ConfigPath.h"

#include "core/Utf8Path.h"

std::string ConfigPath(const std::string& name, const std::string& appPath) {
  if (name.empty()) return name;
  const std::filesystem::path path = Utf8Path(name);
  if (path.is_absolute() || path.has_root_directory()) return name;
  return appPath + name;
}
