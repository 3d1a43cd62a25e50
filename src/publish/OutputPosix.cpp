// Whole files on POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "publish/Output.h"

namespace {

// Reads errno, so call it right after the failed call, before anything else can change it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

// A file descriptor closed when its holder goes.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1, so the destructor closes nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void WriteAll(int fd, const std::string& content, const std::string& path) {
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) Fail("write", path);
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next turn offers the 6
    // from offset 4.
    done += static_cast<std::size_t>(wrote);
  }
}

// Removes a file of ours when its holder goes.
class TRemovedAtEnd {
 public:
  explicit TRemovedAtEnd(std::string path) : path_(std::move(path)) {}
  ~TRemovedAtEnd() { ::unlink(path_.c_str()); }
  TRemovedAtEnd(const TRemovedAtEnd&) = delete;
  TRemovedAtEnd& operator=(const TRemovedAtEnd&) = delete;

 private:
  std::string path_;
};

}  // namespace

void ReadFileBlocks(const std::string& path,
                    const std::function<void(const char* data, std::size_t size)>& each) {
  const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("open", path);
  std::vector<char> buffer(kReadBlockSize);
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read", path);
    // Zero is the end of the file, so an empty one never reaches `each`.
    if (got == 0) return;
    each(buffer.data(), static_cast<std::size_t>(got));
  }
}

void ReplaceWholeFile(const std::string& path, const std::string& content) {
  // mkstemp fills in the X's in place. The same directory keeps both names on one file system,
  // which rename needs.
  std::string temp = path + ".XXXXXX";
  TFd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) Fail("create a file beside", path);
  try {
    WriteAll(fd.get(), content, temp);
    // mkstemp makes the file readable by its owner alone; without this the replaced file would be
    // too.
    if (::fchmod(fd.get(), 0644) != 0) Fail("set the permissions of", temp);
    // Flushed before the rename, or a crash could leave `path` naming content that never reached
    // the disk.
    if (::fsync(fd.get()) != 0) Fail("flush", temp);
    // Released first, so the destructor cannot close the same number again, even when this close
    // fails.
    if (::close(fd.release()) != 0) Fail("close", temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) Fail("rename " + temp + " to", path);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

void WithScratchFile(const std::string& content,
                     const std::function<void(const std::string& path)>& use) {
  std::string path = (std::filesystem::temp_directory_path() / "updater-publish-XXXXXX").string();
  TFd fd(::mkstemp(path.data()));
  if (fd.get() < 0) Fail("create a scratch file like", path);
  // Set up only once the file exists; from here it is unlinked even if the write or `use` throws.
  const TRemovedAtEnd removed(path);
  WriteAll(fd.get(), content, path);
  use(path);
}
