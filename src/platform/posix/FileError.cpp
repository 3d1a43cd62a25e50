/*
 * Repeats pwrite, moving data, size and offset together; a write of 0 bytes returns EIO rather
 * than looping forever.
 */
#include "platform/posix/FileError.h"

#include <unistd.h>

#include <cerrno>

int WriteAllAt(int fd, const char* data, std::size_t size, int64_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return 0;
}
