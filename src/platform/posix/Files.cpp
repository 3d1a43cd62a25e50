#include "platform/posix/Files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/Fd.h"
#include "platform/posix/FileNotes.h"
#include "platform/posix/FileSystemSyncs.h"
#include "platform/posix/OutputMapping.h"

namespace {

// How much is written before its writeback starts: large enough to keep the calls few, small
// enough that a gigabyte is mostly on disk by the time its download ends.
constexpr int64_t kWritebackChunk = 8 * 1024 * 1024;
// Writes go out in blocks this large, at offsets that are multiples of it.
constexpr int64_t kWriteBlock = static_cast<int64_t>(TDirectWriter::kBlock);

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EFileError(what, path, err);
}

}  // namespace

namespace {

EFileError NotOwnLockFile(const std::string& path) {
  return EFileError("lock file \"" + path + "\" is not a regular file of this user's");
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse to replace; link() refuses an existing target instead.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    errno = err;
    return false;
  }
  return true;
}

bool LinkFile(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool ReplaceName(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

TExchangeResult ExchangeFiles(const std::string& a, const std::string& b) {
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
    return TExchangeResult::Done;
  return errno == EINVAL || errno == ENOSYS ? TExchangeResult::Unsupported
                                            : TExchangeResult::Failed;
}

void SyncDirectory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) Fail("cannot open directory", dir, errno);
  if (::fsync(fd.get()) != 0) Fail("cannot flush directory", dir, errno);
}

bool SyncFileSystem(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return false;
  const uint64_t pass = TFileSystemSyncs::Shared().Begin();
  if (::syncfs(fd.get()) != 0) return false;
  TFileSystemSyncs::Shared().Ended(st.st_dev, pass);
  return true;
}

TDirectoryLock::TDirectoryLock(const std::string& dir) {
  const std::string path = dir + (dir.ends_with('/') ? "" : "/") + kLockFileName;
  // Only a regular file is opened: a device or FIFO at the name is never touched. The check
  // on the open file below is the one that counts.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw NotOwnLockFile(path);
  // Never truncated: the file holds nothing, and another run may hold it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd_ < 0) Fail("cannot open lock file", path, errno);
  // A lock file of another user's could be held by that user for ever.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd_);
    throw NotOwnLockFile(path);
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    acquired_ = true;
  } else if (errno != EWOULDBLOCK) {
    const int err = errno;
    ::close(fd_);
    Fail("cannot lock", path, err);
  }
}

TDirectoryLock::~TDirectoryLock() {
  ::close(fd_);  // closing the last descriptor releases the lock
}

TPosixWorkFile::TPosixWorkFile(const std::string& path) : path_(path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail("cannot create", path, EISDIR);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail("cannot remove", path, errno);
  }
  // O_EXCL with O_NOFOLLOW: should anything appear at the name meanwhile, creation fails
  // rather than writing through it.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail("cannot create", path, errno);
  Changed();  // the new name and file, too, are the pass's to cover
}

// An earlier run's bytes may still be only in the cache: from here on a pass covers them.
TPosixWorkFile::TPosixWorkFile(Opened, std::string path, int fd, int64_t size)
    : path_(std::move(path)), fd_(fd), resumed_(size), writebackFrom_(size) {
  Changed();
}

std::unique_ptr<TPosixWorkFile> TPosixWorkFile::Resume(const std::string& path, int64_t below) {
  // Not O_APPEND: every write names its offset, and a block written beside the window may
  // land after the pieces that follow it.
  Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return nullptr;
  if (st.st_size <= 0 || st.st_size >= below) return nullptr;
  return std::make_unique<TPosixWorkFile>(Opened{}, path, fd.release(), st.st_size);
}

void TPosixWorkFile::DropCached(int64_t from, int64_t to) const {
  if (fd_ >= 0 && to > from) ::posix_fadvise(fd_, from, to - from, POSIX_FADV_DONTNEED);
}

void TPosixWorkFile::ReadResumed(TStream& sink) const {
  char buf[64 * 1024];
  for (int64_t at = 0; at < resumed_;) {
    const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(sizeof buf, resumed_ - at));
    const ssize_t n = ::pread(fd_, buf, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot read", path_, n < 0 ? errno : EIO);
    sink.Write(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

TPosixWorkFile::~TPosixWorkFile() {
  if (fd_ >= 0) {
    try {
      Drain();  // a cut-off download keeps every byte that arrived, for the next run to continue
    } catch (const EFileError&) {
      // nobody is left to tell; a later run checks what the file holds
    }
    writer_.reset();
    ::close(fd_);
  }
  TDirectWriter::Give(std::move(held_));
}

void TPosixWorkFile::WriteOut(const char* data, std::size_t size, int64_t at) {
  const int err = WriteAllAt(fd_, data, size, at);
  Changed();
  if (err) Fail("cannot write", path_, err);
}

void TPosixWorkFile::Changed() {
  changedAt_ = TFileSystemSyncs::Shared().Mark();
}

void TPosixWorkFile::Write(const char* data, std::size_t size) {
  if (fd_ < 0) throw EFileError("cannot write \"" + path_ + "\": the file is closed");
  while (size > 0) {
    const auto toBoundary = static_cast<std::size_t>(kWriteBlock - End() % kWriteBlock);
    const std::size_t taken = std::min(size, toBoundary);
    if (!held_.data) held_ = TDirectWriter::Take();
    std::memcpy(held_.data.get() + held_.size, data, taken);
    held_.size += taken;
    data += taken;
    size -= taken;
    written_ += static_cast<int64_t>(taken);
    if (End() % kWriteBlock == 0) WriteHeld();
  }
  // The flush runs on another thread: starting writeback here could block this one, and
  // with it the window, whenever the disk's queue is full.
  if (End() - writebackFrom_ >= kWritebackChunk) {
    PostBackgroundFlush(flushId_, fd_, End(), false);
    writebackFrom_ = End();
  }
}

void TPosixWorkFile::Drain() {
  // The writer's blocks land first: the last piece written beside them, past a block that then
  // fails (a full disk), would leave a hole and give the file the body's whole length.
  if (writer_) writer_->Finish();
  WriteHeld();
  TDirectWriter::Give(std::move(held_));  // a complete download waits for its flush without it
  held_ = {};
  if (writer_) writer_->Finish();
  // Blocks the writer took may have landed after a pass over the file system began.
  if (std::exchange(queuedSinceDrain_, false)) Changed();
}

void TPosixWorkFile::WriteHeld() {
  if (held_.size == 0) return;
  if (fd_ < 0) throw EFileError("cannot write \"" + path_ + "\": the file is closed");
  const int64_t size = static_cast<int64_t>(held_.size);
  const int64_t at = End() - size;
  const int64_t first = written_ - size - readerFrom_;
  if (held_.size == TDirectWriter::kBlock && at % kWriteBlock == 0 && Writer()) {
    TSharedBlock block = TDirectWriter::Share(std::exchange(held_, {}));
    queuedSinceDrain_ = true;
    writer_->Queue(block, at);
    if (reader_) reader_(std::move(block), first);
    return;
  }
  try {
    WriteOut(held_.data.get(), held_.size, at);
  } catch (const EFileError&) {
    held_.size = 0;  // dropped: the file's end is then unknown, and no retry helps
    throw;
  }
  if (reader_) return reader_(TDirectWriter::Share(std::exchange(held_, {})), first);
  held_.size = 0;
}

bool TPosixWorkFile::ShareBlocks(TBlockReader reader) {
  reader_ = std::move(reader);
  readerFrom_ = written_;
  return true;
}

TDirectWriter* TPosixWorkFile::Writer() {
  if (!writer_ && !writerRefused_) {
    writer_ = TDirectWriter::Open(fd_, path_);
    writerRefused_ = !writer_;
  }
  return writer_.get();
}

bool TPosixWorkFile::Busy(const std::function<void()>& wake) {
  return writer_ && writer_->Full(wake);
}

void TPosixWorkFile::StartWriteback() {
  if (fd_ < 0) return;
  Drain();
  // A file smaller than one chunk is left to the flush pass, which writes many such files out
  // in one pass; waking the background threads for each would cost more than it saves.
  if (End() == writebackFrom_ || End() < kWritebackChunk) return;
  // Started on the background thread: here it would cost the window a disk submission per
  // file. Only a hint: a failure surfaces, if it matters, in Sync.
  writebackFrom_ = End();
  PostBackgroundFlush(flushId_, fd_, End(), true);
}

void TPosixWorkFile::StartOver() {
  if (fd_ < 0) throw EFileError("cannot empty \"" + path_ + "\": the file is closed");
  if (writer_) writer_->Finish();  // nothing queued may land after the truncation
  held_.size = 0;
  const int emptied = ::ftruncate(fd_, 0);
  Changed();
  if (emptied != 0) Fail("cannot empty", path_, errno);
  resumed_ = written_ = writebackFrom_ = 0;
}

bool TPosixWorkFile::CopyPermissions(const std::string& installed) {
  struct stat st {};
  if (fd_ < 0 || ::stat(installed.c_str(), &st) != 0) return false;
  const bool set = ::fchmod(fd_, st.st_mode & 0777) == 0;
  Changed();
  return set;
}

void TPosixWorkFile::Sync() {
  if (fd_ < 0) return;
  Drain();
  if (::fsync(fd_) != 0) Fail("cannot flush", path_, errno);
}

void TPosixWorkFile::SyncAfterPass() {
  if (fd_ < 0) return;
  Drain();
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !TFileSystemSyncs::Shared().Covers(st.st_dev, changedAt_))
    return Sync();
  // The pass wrote the data and the metadata and flushed the disk's cache once for every file;
  // an fsync would flush it again for each. Waiting on the written range still reports this
  // file's own write errors, which the pass does not name.
  constexpr unsigned kWaitWritten =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (::sync_file_range(fd_, 0, 0, kWaitWritten) != 0) Fail("cannot flush", path_, errno);
}

void TPosixWorkFile::Close() {
  if (fd_ < 0) return;
  Drain();
  writer_.reset();
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0 && errno != EINTR) Fail("cannot close", path_, errno);
}

std::optional<TFileStamp> TPosixWorkFile::Stamp() const {
  return StampOf(fd_);
}

std::optional<std::string> TPosixWorkFile::ReadNote(const std::string& name) const {
  return ReadFileNote(fd_, name);
}

bool TPosixWorkFile::WriteNote(const std::string& name, const std::string& value) {
  const bool written = WriteFileNote(fd_, name, value);
  Changed();
  return written;
}

void TPosixWorkFile::RemoveNote(const std::string& name) {
  RemoveFileNote(fd_, name);
  Changed();
}

std::unique_ptr<TOutputMapping> TPosixWorkFile::MapOutput(int64_t room, std::string& why) {
  if (fd_ < 0 || End() != 0 || held_.size != 0 || writer_) {
    why = path_ + ": only a new file with nothing written is mapped";
    return nullptr;
  }
  return MapOutputFile(
      fd_, path_, room,
      [this](int64_t size) {
        written_ = size;
        Changed();  // the mapping's pages, too, are the pass's to cover
      },
      why);
}
