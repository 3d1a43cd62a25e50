#include "platform/posix/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A directory, not a link, of this user's, that no one else may enter: as the XDG rules ask.
bool IsPrivateDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// One directory per user that later runs use again; one that another user made first, or
// that is open to others, is not used.
std::string OwnDirectory() {
  const std::string dir = TempDir() + "/updater-runtime-" + std::to_string(::geteuid());
  ::mkdir(dir.c_str(), 0700);
  if (IsPrivateDirectory(dir)) return dir;
  std::string pattern = TempDir() + "/updater-runtime-XXXXXX";
  // mkdtemp makes it 0700 under a name no one else can have taken.
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

void EnsureRuntimeDir() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  std::string dir = "/run/user/" + std::to_string(::geteuid());
  if (!IsPrivateDirectory(dir)) dir = OwnDirectory();
  if (!dir.empty()) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}
