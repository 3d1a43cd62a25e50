#include "platform/FileNotes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

std::optional<TFileStamp> StampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return TFileStamp{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool StampSettled(const TFileStamp& stamp) {
  // File times come from the coarse clock (or are finer still), so a write after this call
  // gets at least the coarse clock's current value.
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  return stamp.seconds < now.tv_sec ||
         (stamp.seconds == now.tv_sec && stamp.nanoseconds < now.tv_nsec);
}

std::optional<std::string> ReadFileNote(int fd, const std::string& name) {
  char value[512];
  const ssize_t n = ::fgetxattr(fd, name.c_str(), value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

bool WriteFileNote(int fd, const std::string& name, const std::string& value) {
  return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
}

void RemoveFileNote(int fd, const std::string& name) {
  ::fremovexattr(fd, name.c_str());  // none there is fine
}

bool SyncFileData(int fd) {
  return ::fdatasync(fd) == 0;
}

std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}
