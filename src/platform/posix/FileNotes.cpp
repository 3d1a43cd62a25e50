#include "platform/posix/FileNotes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

std::optional<TFileStamp> StampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return TFileStamp{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

namespace {

constexpr int64_t kNanosecond = 1'000'000'000;

int64_t Nanoseconds(const timespec& t) {
  return int64_t(t.tv_sec) * kNanosecond + t.tv_nsec;
}

// How far apart two times the file system gives a file can lie and still look the same. A
// file system that keeps nanoseconds gives file times from the kernel's coarse clock, which
// steps by one scheduler tick, 10 ms at the slowest; one that keeps whole seconds (or FAT's
// two) shows a zero nanosecond part, and so may a finer one by chance, where 2 s only costs a
// note. Both times count: the modification time can be set to anything, the change time not.
int64_t Granularity(const struct stat& st) {
  if (st.st_mtim.tv_nsec == 0 || st.st_ctim.tv_nsec == 0) return 2 * kNanosecond;
  return 10'000'000;
}

}  // namespace

bool ChangeSettled(int fd) {
  struct stat st {};
  timespec now{};
  if (::fstat(fd, &st) != 0 || ::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  const int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  return latest + Granularity(st) <= Nanoseconds(now);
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
