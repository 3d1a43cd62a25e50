/*
 * Reads a small file under a size limit, and replaces one whole by way of a work file and a
 * rename.
 */
#include "platform/posix/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/Files.h"

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  // The check is on the open descriptor, so it concerns the very file that is read, whatever the
  // name holds by then.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The one byte more shows a file that is too large: with a limit of 10, a file of 50 bytes
    // reads as 11 and is refused.
    std::vector<char> buffer(limit + 1);
    ssize_t got = -1;
    do got = ::read(fd, buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    if (got >= 0 && static_cast<std::size_t>(got) <= limit)
      text.emplace(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

void WriteFileWhole(const std::string& path, const std::string& work, const std::string& text) {
  try {
    TPosixWorkFile file(work);
    file.Write(text.data(), text.size());
    // Flushed before the rename, so the final name does not come to stand for text still
    // unwritten.
    file.Sync();
    file.Close();
  } catch (const EFileError&) {
    DeleteFile(work);
    throw;
  }
  // A rename replaces the name itself: a symlink there is replaced, its target never written.
  if (!ReplaceName(work, path)) {
    // Saved first, because the deletion may change errno.
    const int error = errno;
    DeleteFile(work);
    throw EFileError("cannot rename \"" + work + "\" to", path, error);
  }
  // The rename is an entry in the directory, which needs its own flush: "a/b" syncs "a/", a bare
  // "b" syncs ".".
  const std::size_t slash = path.rfind('/');
  SyncDirectory(slash == std::string::npos ? "." : path.substr(0, slash + 1));
}
