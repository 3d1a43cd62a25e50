/*
 * Wraps another TRunFiles and hands each call on with the same arguments and result, so a run
 * behaves as it would without the wrapper. Delete alone adds something: it notes the path before
 * forwarding, and Deleted() gives the notes back. The mutex guards that list, not the wrapped
 * object.
 */
#pragma once
// A run's files on this build's platform, with every removal it asks for noted in order.
#include <mutex>
#include <string>
#include <vector>

#include "engine/RunFiles.h"

namespace test_support {

class TWatchedFiles : public TRunFiles {
 public:
  // Keeps only a reference, so `real` must outlive this object.
  explicit TWatchedFiles(TRunFiles& real) : real_(real) {}

  // The paths given to Delete, in the order the calls came (from any thread).
  std::vector<std::string> Deleted() const {
    // Copies the list under the lock, so later removals do not change what the caller holds.
    const std::lock_guard<std::mutex> hold(mutex_);
    return deleted_;
  }

  bool Delete(const std::string& path) override {
    {
      // Noted before the attempt, so a path is listed whatever the removal returns, and twice if
      // asked for twice. The lock ends before the real call, so removals in different threads do
      // not wait for each other here.
      const std::lock_guard<std::mutex> hold(mutex_);
      deleted_.push_back(path);
    }
    return real_.Delete(path);
  }
  std::unique_ptr<TRunLock> Lock(const std::string& dir) override { return real_.Lock(dir); }
  std::unique_ptr<TWorkFile> Create(const std::string& path) override { return real_.Create(path); }
  std::unique_ptr<TWorkFile> Resume(const std::string& path, int64_t below) override {
    return real_.Resume(path, below);
  }
  bool Exists(const std::string& path) override { return real_.Exists(path); }
  bool Holds(const std::string& path, const TFileCheck& check) override {
    return real_.Holds(path, check);
  }
  // Forwarded without a note: a removal the wrapped object makes inside its own methods does not
  // pass through Delete above.
  std::string SwapIn(const std::string& installed, const std::string& copy,
                     const std::string& old) override {
    return real_.SwapIn(installed, copy, old);
  }
  std::string PutBack(const std::string& old, const std::string& installed) override {
    return real_.PutBack(old, installed);
  }
  void SyncDirectory(const std::string& dir) override { real_.SyncDirectory(dir); }
  bool SyncFileSystem(const std::string& dir) override { return real_.SyncFileSystem(dir); }
  void SetFlushAnchor(const std::string& path) override { real_.SetFlushAnchor(path); }
  std::string BootId() override { return real_.BootId(); }
  std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override {
    return real_.ReadSmallFile(path, limit);
  }
  TFileText ReadText(const std::string& path, std::size_t limit) override {
    return real_.ReadText(path, limit);
  }
  void WriteWhole(const std::string& path, const std::string& work,
                  const std::string& text) override {
    real_.WriteWhole(path, work, text);
  }
  std::string AppendLog(const std::string& path, const std::string& line, int64_t limit) override {
    return real_.AppendLog(path, line, limit);
  }
  std::optional<TDiskSpace> FreeSpace(const std::string& path) override {
    return real_.FreeSpace(path);
  }
  std::vector<bool> NamesItCannotHold(const std::string& dir,
                                      const std::vector<std::string>& names) override {
    return real_.NamesItCannotHold(dir, names);
  }

 private:
  TRunFiles& real_;
  // Mutable so that the const Deleted() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> deleted_;
};

}  // namespace test_support
