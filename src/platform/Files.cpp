/*
 * Wraps the Linux file calls used for replacing and writing files. Most of the free functions
 * report failure in their result, while SyncDirectory and TFileStream throw EFileError with the
 * path and reason. A stream locks its file before emptying it and holds the lock until its
 * descriptor is closed. Sync has to precede Close, as it does nothing on a closed stream.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EFileError(what + " \"" + path + "\": " + Reason(err));
}

// Owns a descriptor until it is handed on or closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a dangling link counts as missing here, unlike in PathExists.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // Only these two errors mean the call itself is unsupported; others, such as EEXIST for a taken
  // target, are the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse to replace; link() refuses an existing target instead.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Both names exist at this point. If the old one cannot be removed, the new one is taken back,
  // and errno is restored because the second unlink may change it.
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    errno = err;
    return false;
  }
  return true;
}

TExchangeResult ExchangeFiles(const std::string& a, const std::string& b) {
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
    return TExchangeResult::Done;
  return errno == EINVAL || errno == ENOSYS ? TExchangeResult::Unsupported
                                            : TExchangeResult::Failed;
}

bool CopyPermissions(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return false;
  // The mask drops the file type and keeps the set-id and sticky bits: 0100755 becomes 0755.
  return ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

void SyncDirectory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) Fail("cannot open directory", dir, errno);
  if (::fsync(fd.get()) != 0) Fail("cannot flush directory", dir, errno);
}

TFileStream::TFileStream(const std::string& path) : path_(path) {
  // O_TRUNC is left out on purpose: it would empty a file that another holder of the lock is still
  // writing.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail("cannot create", path, errno);
  // Another holder of the lock is writing the same file: it is in use.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      throw EFileError("cannot create \"" + path + "\": the file is in use");
    Fail("cannot create", path, errno);
  }
  // An empty file is left alone: on ext4 a truncate to zero makes the close write out
  // everything written since, which a cancelled download would wait for.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("cannot create", path, errno);
  if (st.st_size > 0 && ::ftruncate(fd.get(), 0) != 0) Fail("cannot empty", path, errno);
  // Until here the guard owns the descriptor, since the stream's destructor does not run when its
  // constructor throws.
  fd_ = fd.release();
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Write(const char* data, std::size_t size) {
  if (fd_ < 0) throw EFileError("cannot write \"" + path_ + "\": the file is closed");
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path_, errno);
    }
    // A write may take only part of the data; written_ therefore also counts what arrived before a
    // later failure.
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += n;
  }
}

void TFileStream::Sync() {
  if (fd_ >= 0 && ::fsync(fd_) != 0) Fail("cannot flush", path_, errno);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  // The member is cleared first, so the destructor cannot close the number again. Linux frees the
  // descriptor even on EINTR, so the close is not repeated.
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0 && errno != EINTR) Fail("cannot close", path_, errno);
}
