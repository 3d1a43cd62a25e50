#include "platform/posix/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[80];  // room for any int the compiler can imagine
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
  return buf;
}

// The log opened for appending; a link at its name is not followed, and a FIFO without a
// reader does not hold the run up (nor one with a reader: it is refused below). A new log is
// the user's alone: its lines name the servers and files of the installation.
int OpenLog(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                0600);
}

// Only a regular file of one link, of this user's, is written: a second link could be any file
// of the user's that an attacker linked there, a FIFO or device could block or swallow the
// lines, and another user's file (one writable by all, say) would hand them to that user.
// Empty, or why the open log is refused; `st` receives what fstat says of it.
std::string Refusal(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return "is not a regular file of one link";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  return {};
}

}  // namespace

std::string AppendLogLine(const std::string& path, const std::string& text, int64_t limit) {
  const std::string line = Timestamp() + " " + text + "\n";
  int fd = OpenLog(path);
  if (fd < 0) return errno == ENXIO ? "is not a regular file" : std::strerror(errno);
  struct stat st {};
  if (std::string why = Refusal(fd, st); !why.empty()) {
    ::close(fd);
    return why;
  }
  if (st.st_size + int64_t(line.size()) > limit) {
    ::close(fd);
    ::rename(path.c_str(), (path + ".1").c_str());
    fd = OpenLog(path);
    if (fd < 0) return std::strerror(errno);
    if (std::string why = Refusal(fd, st); !why.empty()) {
      ::close(fd);
      return why;
    }
  }
  const ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
  return {};
}
