#include "platform/posix/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class TPosixMapping : public TMappedFile {
 public:
  TPosixMapping(void* data, std::size_t size) : data_(data), size_(size) {}
  ~TPosixMapping() override {
    if (data_) ::munmap(data_, size_);
  }
  TPosixMapping(const TPosixMapping&) = delete;
  TPosixMapping& operator=(const TPosixMapping&) = delete;
  std::string_view Bytes() const override {
    return {static_cast<const char*>(data_), data_ ? size_ : 0};
  }
  // A private read-only mapping holds no bytes of its own: dropped pages come back from the file.
  void Release() const override {
    if (data_) ::madvise(data_, size_, MADV_DONTNEED);
  }

 private:
  void* data_;
  std::size_t size_;
};

std::string Failed(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

}  // namespace

std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why) {
  // Without blocking: a FIFO would wait for a writer; only a regular file is mapped after.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = Failed(path, "open", errno);
    return nullptr;
  }
  struct stat st {};
  void* data = nullptr;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
    why = Failed(path, "fstat", err);
  } else if (!S_ISREG(st.st_mode)) {
    why = path + ": not a regular file";
    err = EINVAL;
  } else if (st.st_size > 0) {
    data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      err = errno;
      why = Failed(path, "mmap", err);
      data = nullptr;
    }
  }
  ::close(fd);  // the mapping keeps the file
  if (err != 0) return nullptr;
  return std::make_unique<TPosixMapping>(data, static_cast<std::size_t>(st.st_size));
}
