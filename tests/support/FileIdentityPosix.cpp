/*
 * Identifies a file through stat, which follows symbolic links, so a link gives its target's
 * identity.
 */
#include <sys/stat.h>

#include "support/FileIdentity.h"

namespace test_support {

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace test_support
