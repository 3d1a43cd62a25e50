#include "platform/posix/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/Fd.h"

namespace {

TFileText Failed(const std::string& path, const std::string& why) {
  return {std::nullopt, "cannot read \"" + path + "\": " + why};
}

// Reads until the end, or until more than `limit` bytes are in.
bool ReadAll(int fd, std::size_t limit, std::string& out, int& error) {
  char buffer[64 * 1024];
  while (out.size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

TFileText ReadTextFile(const std::string& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO with no writer must not wait; a regular file ignores it.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Failed(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failed(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Failed(path, "not a regular file");
  const std::string tooLarge = "larger than " + std::to_string(limit) + " bytes";
  if (static_cast<unsigned long long>(st.st_size) > limit) return Failed(path, tooLarge);
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  int error = 0;
  if (!ReadAll(fd.get(), limit, text, error)) return Failed(path, std::strerror(error));
  if (text.size() > limit) return Failed(path, tooLarge);  // it grew while it was read
  return {std::move(text), {}};
}
