#include "core/ConfigPath.h"

namespace {

// Read as bytes, so that no name, whatever its encoding, can make the check fail.
bool Rooted(const std::string& name) {
  if (name.front() == '/') return true;
#ifdef _WIN32
  if (name.front() == '\\') return true;
  const bool drive = name.size() >= 3 && ((name[0] >= 'A' && name[0] <= 'Z') ||
                                          (name[0] >= 'a' && name[0] <= 'z'));
  return drive && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
#else
  return false;
#endif
}

}  // namespace

std::string ConfigPath(const std::string& name, const std::string& appPath) {
  if (name.empty() || Rooted(name)) return name;
  return appPath + name;
}
