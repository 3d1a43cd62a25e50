/*
 * Numbers passes from one counter and keeps, for each device, the highest number that ended well;
 * a failed pass leaves only a gap.
 */
#include "platform/posix/FileSystemSyncs.h"

#include <algorithm>

TFileSystemSyncs& TFileSystemSyncs::Shared() {
  static TFileSystemSyncs syncs;
  return syncs;
}

uint64_t TFileSystemSyncs::Mark() const {
  const std::lock_guard lock(mutex_);
  return begun_;
}

uint64_t TFileSystemSyncs::Begin() {
  const std::lock_guard lock(mutex_);
  return ++begun_;
}

void TFileSystemSyncs::Ended(dev_t device, uint64_t pass) {
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(done_.begin(), done_.end(),
                               [device](const TDone& d) { return d.device == device; });
  // Passes may end out of order: if 5 ends before 4, 5 stays.
  if (it == done_.end())
    done_.push_back({device, pass});
  else
    it->pass = std::max(it->pass, pass);
}

// A write marked 3 needs pass 4 or later, as pass 3 had already begun.
bool TFileSystemSyncs::Covers(dev_t device, uint64_t written) const {
  const std::lock_guard lock(mutex_);
  // A pass numbered above the write's mark began after it.
  return std::any_of(done_.begin(), done_.end(),
                     [&](const TDone& d) { return d.device == device && d.pass > written; });
}
