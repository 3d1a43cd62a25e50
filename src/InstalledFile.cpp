/*
 * Tells whether an installed file already has the listed size and SHA-256, reading its content
 * only when the size agrees.
 */
#include "InstalledFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

class ReadFd {
 public:
  // With O_NOFOLLOW a symbolic link as the last path component fails to open, so it counts as not
  // held.
  explicit ReadFd(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {}
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool HoldsFile(const std::string& path, const TFileCheck& check) {
  const ReadFd fd(path);
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_size != check.size) return false;
  TSha256 hash;
  std::vector<char> buf(1 << 20);
  int64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) break;
    hash.Update(buf.data(), static_cast<std::size_t>(n));
    total += n;
  }
  // The file may grow or shrink after fstat, so the bytes actually read are counted as well.
  return total == check.size && hash.Final() == check.sha256;
}
