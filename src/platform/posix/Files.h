#pragma once
// File operations the update steps need, with the guarantees they rely on.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StateFileName.h"
#include "core/Stream.h"
#include "engine/RunFiles.h"
#include "platform/posix/BackgroundFlush.h"
#include "platform/posix/DirectWriter.h"
#include "platform/posix/FileError.h"

// Something of that name exists and it is not a directory.
bool FileExists(const std::string& path);
// Something of that name exists, of whatever kind (a dangling link counts).
bool PathExists(const std::string& path);
// Whether a name holds a regular file itself, not through a symlink.
bool IsRegularFile(const std::string& path);
// Removes a file; false when it could not be removed.
bool DeleteFile(const std::string& path);
// Renames without ever overwriting: fails when `to` exists.
bool RenameFile(const std::string& from, const std::string& to);
// Gives an existing file a second name; fails when `to` exists. False with errno set.
bool LinkFile(const std::string& from, const std::string& to);
// Moves `from` over `to` in one step, replacing what `to` held: the name `to` never goes
// missing. For the swap where the file system has no exchange.
bool ReplaceName(const std::string& from, const std::string& to);
enum class TExchangeResult { Done, Unsupported, Failed };
// Swaps two existing names in one step, so that a crash leaves each name with a whole file.
// Unsupported when the file system cannot do that.
TExchangeResult ExchangeFiles(const std::string& a, const std::string& b);
// Flushes a directory's entries to disk, so renames in it survive a power cut.
void SyncDirectory(const std::string& dir);
// Writes out whatever the file system holding `dir` has not yet put on disk, in one pass, so
// that many new files' metadata goes out together instead of one synchronous write per file.
// Only a head start: the per-file flushes that follow still make each file durable and
// report its own errors. False when it failed.
bool SyncFileSystem(const std::string& dir);

// One update at a time per directory: an exclusive lock on a file of this user's own in it
// (kLockFileName, created 0600 and left in place), held for as long as the object lives. Not
// the directory itself: any user who can read it could lock that and stop every update.
// Throws EFileError with the path and reason when the file cannot be opened, or when it is not
// a regular file of this user's (a link at the name is not followed).
class TDirectoryLock {
 public:
  explicit TDirectoryLock(const std::string& dir);
  ~TDirectoryLock();
  TDirectoryLock(const TDirectoryLock&) = delete;
  TDirectoryLock& operator=(const TDirectoryLock&) = delete;
  // False when another holder has the lock.
  bool Acquired() const { return acquired_; }

 private:
  int fd_ = -1;
  bool acquired_ = false;
};

// A new file of this program's own for writing: whatever non-directory entry held the name
// (a file, a symlink, a FIFO, a hard link of an installed file) is removed first and never
// receives a byte. Throws EFileError with the full path and the system's reason when the file
// cannot be created or written.
class TPosixWorkFile : public TWorkFile {
  struct Opened {};  // for Resume: a descriptor already open

 public:
  TPosixWorkFile(Opened, std::string path, int fd, int64_t size);
  explicit TPosixWorkFile(const std::string& path);
  // Reopens a download that an earlier run left cut off, to append to it: only a regular file
  // of this user's, with one link, not a symlink, holding more than 0 and fewer than `below`
  // bytes. Anything else gives nullptr, and the caller starts a new file.
  static std::unique_ptr<TPosixWorkFile> Resume(const std::string& path, int64_t below);
  ~TPosixWorkFile() override;
  TPosixWorkFile(const TPosixWorkFile&) = delete;
  TPosixWorkFile& operator=(const TPosixWorkFile&) = delete;

  // Takes all of `data`. Pieces are gathered into aligned blocks of TDirectWriter::kBlock:
  // whole ones go to the disk past the page cache on a thread of their own, where the file
  // system allows it (the window's thread then neither copies them nor waits for the disk);
  // the rest are written through the cache, never filling part of a page. Drain writes out the
  // rest. Every few MiB a flush of what the file holds is offered to a background thread, so
  // that the final Sync has little left to wait for.
  void Write(const char* data, std::size_t size) override;
  // True while the blocks written beside the caller have filled their queue.
  bool Busy(const std::function<void()>& wake) override;
  // Each block goes to `reader` once written out or queued for writing; the last one, which
  // holds the file's end, at Drain.
  bool ShareBlocks(TBlockReader reader) override;
  // Writes out what Write holds back; Sync, Close and the destructor do it too.
  void Drain() override;
  // Starts writeback of whatever was written since the last start, without waiting for it;
  // a file of less than a few MiB is left to the final flush.
  void StartWriteback() override;
  // Empties a resumed file, to write it again from its first byte.
  void StartOver() override;
  // Flushes written data to disk.
  void Sync() override;
  // Waits for what the pass over the file system did not cover, and reports this file's own
  // write errors, without another flush of the disk's cache; a full Sync when the pass missed
  // any write.
  void SyncAfterPass() override;
  // Gives the file the read/write/execute bits of `installed`, set on the open file so no
  // link is followed; setuid, setgid and sticky are never copied. False when `installed`
  // is missing (the file keeps its new-file mode) or the bits cannot be set.
  bool CopyPermissions(const std::string& installed) override;
  // Closes the file; later writes fail. Throws when the close reports an error.
  void Close() override;
  // Bytes taken by Write since the file was opened; End() counts the resumed ones too.
  int64_t Written() const override { return written_; }
  int64_t End() const override { return resumed_ + written_; }
  // Bytes the file held when it was resumed; 0 for a new file.
  int64_t Resumed() const override { return resumed_; }
  // Lets the page cache drop the file's bytes from `from` to `to`: this run will not read
  // them again, and their memory is better spent on the bytes still to come. Only a hint.
  void DropCached(int64_t from, int64_t to) const override;
  // Hands the bytes the file held when it was resumed to `sink`, in order.
  void ReadResumed(TStream& sink) const override;
  const std::string& Path() const override { return path_; }
  std::optional<TFileStamp> Stamp() const override;
  std::optional<std::string> ReadNote(const std::string& name) const override;
  bool WriteNote(const std::string& name, const std::string& value) override;
  void RemoveNote(const std::string& name) override;
  // Grows the new file to `room` bytes reserved on disk and maps it shared, for writing.
  std::unique_ptr<TOutputMapping> MapOutput(int64_t room, std::string& why) override;
  // The open file's descriptor, for StampOf and the file notes (after Drain); -1 once closed.
  int Descriptor() const { return fd_; }

 private:
  void WriteOut(const char* data, std::size_t size, int64_t at);
  // Marks a change to the file's bytes or metadata, once made: a pass over the file system
  // that began before it does not cover it.
  void Changed();
  // The file's writer of whole blocks, started with the first one; nullptr when the file
  // cannot be written past the page cache.
  TDirectWriter* Writer();
  // Writes out the gathered bytes; the block is kept for more unless a reader takes it.
  void WriteHeld();

  std::string path_;
  int fd_ = -1;
  int64_t written_ = 0;
  int64_t resumed_ = 0;
  int64_t writebackFrom_ = 0;  // bytes before this offset have had writeback started
  TAlignedBlock held_;         // taken by Write, not yet written out: they end the file
  TBlockReader reader_;        // who else reads each block
  int64_t readerFrom_ = 0;     // written_ when the reader came
  std::unique_ptr<TDirectWriter> writer_;
  bool writerRefused_ = false;
  unsigned long long flushId_ = NewBackgroundFlushFile();
  // TFileSystemSyncs' mark at the last change to the file.
  uint64_t changedAt_ = 0;
  // The writer took blocks that Drain has not waited for since.
  bool queuedSinceDrain_ = false;
};
