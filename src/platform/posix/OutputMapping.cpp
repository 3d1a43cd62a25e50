#include "platform/posix/OutputMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/FileError.h"
#include "platform/posix/Fd.h"

namespace {

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

class TPosixOutputMapping : public TOutputMapping {
 public:
  TPosixOutputMapping(int fd, std::string path, char* data, std::size_t size,
                      std::function<void(int64_t)> ended)
      : fd_(fd), path_(std::move(path)), data_(data), size_(size), ended_(std::move(ended)) {}
  ~TPosixOutputMapping() override { Unmap(); }
  TPosixOutputMapping(const TPosixOutputMapping&) = delete;
  TPosixOutputMapping& operator=(const TPosixOutputMapping&) = delete;

  std::span<char> Bytes() override { return {data_, data_ ? size_ : 0}; }

  // The pages go from the process only: MAP_SHARED keeps their bytes, dirty or not, in the file.
  // Their write-out starts now, beside the decode, rather than all at once in the flush before
  // the swap; the flush still waits for it and reports its errors.
  void Release(std::size_t to) override {
    const std::size_t end = std::min(to, size_) / PageSize() * PageSize();
    if (!data_ || end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    ::sync_file_range(fd_.get(), static_cast<off_t>(released_), static_cast<off_t>(end - released_),
                      SYNC_FILE_RANGE_WRITE);
    released_ = end;
  }

  void Finish(int64_t size) override {
    Unmap();
    if (::ftruncate(fd_.get(), size) != 0) throw EFileError("cannot cut", path_, errno);
    ended_(size);
  }

 private:
  void Unmap() {
    if (data_) ::munmap(std::exchange(data_, nullptr), size_);
  }

  Fd fd_;
  std::string path_;
  char* data_;
  std::size_t size_;
  std::size_t released_ = 0;
  std::function<void(int64_t)> ended_;
};

std::string Failed(const std::string& path, const std::string& what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

// The same file as `fd`, open for reading too, as a shared writable mapping needs: through
// /proc, so whatever now holds the name is never opened.
int ReadWrite(int fd, const std::string& path, std::string& why) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  Fd rw(::open(self.c_str(), O_RDWR | O_CLOEXEC));
  if (rw.get() < 0) {
    why = Failed(path, "cannot open for mapping", errno);
    return -1;
  }
  struct stat a {
  }, b{};
  if (::fstat(fd, &a) != 0 || ::fstat(rw.get(), &b) != 0 || a.st_dev != b.st_dev ||
      a.st_ino != b.st_ino || !S_ISREG(b.st_mode)) {
    why = path + ": cannot open for mapping: not the work file";
    return -1;
  }
  return rw.release();
}

}  // namespace

std::unique_ptr<TOutputMapping> MapOutputFile(int fd, const std::string& path, int64_t room,
                                              std::function<void(int64_t)> ended,
                                              std::string& why) {
  if (room <= 0) {
    why = path + ": nothing to map";
    return nullptr;
  }
  Fd rw(ReadWrite(fd, path, why));
  if (rw.get() < 0) return nullptr;
  // Every block the mapping may write is the file's before the first write: a page that found
  // no room would be SIGBUS there, where here it is an error with a reason.
  if (const int err = ::posix_fallocate(rw.get(), 0, room)) {
    why = Failed(path, "cannot reserve " + std::to_string(room) + " bytes", err);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(room);
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, rw.get(), 0);
  if (data == MAP_FAILED) {
    why = Failed(path, "mmap", errno);
    return nullptr;
  }
  return std::make_unique<TPosixOutputMapping>(rw.release(), path, static_cast<char*>(data), size,
                                               std::move(ended));
}
