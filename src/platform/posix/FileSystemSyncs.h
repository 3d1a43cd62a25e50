#pragma once
// Which passes over a whole file system (syncfs) have put a file's writes on disk: one that
// began after the file's last write and ended without an error, on the file's own file system.
// A file so covered needs no fsync of its own, which would flush the disk's cache once more.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>

class TFileSystemSyncs {
 public:
  // The process's one record: a pass covers every file of its file system, whoever wrote it.
  static TFileSystemSyncs& Shared();

  // The mark of the passes begun so far, to keep with a write as it is made.
  uint64_t Mark() const;
  // A pass over `device` is about to begin; its number, for Ended.
  uint64_t Begin();
  // Pass `pass` over `device` has ended without an error.
  void Ended(dev_t device, uint64_t pass);
  // Whether a pass over `device` that began after a write marked `written` has ended well.
  bool Covers(dev_t device, uint64_t written) const;

 private:
  struct TDone {
    dev_t device;
    uint64_t pass;  // the latest such pass that ended well
  };
  mutable std::mutex mutex_;
  uint64_t begun_ = 0;
  std::vector<TDone> done_;
};
