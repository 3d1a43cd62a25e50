#include "platform/posix/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "core/LogLine.h"

namespace {

TLocalTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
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
  const std::string line = LogLine(Now(), text);
  int fd = OpenLog(path);
  if (fd < 0) return errno == ENXIO ? "is not a regular file" : std::strerror(errno);
  struct stat st {};
  if (std::string why = Refusal(fd, st); !why.empty()) {
    ::close(fd);
    return why;
  }
  if (LogRotates(st.st_size, line, limit)) {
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
