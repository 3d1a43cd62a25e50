/*
 * Stands in for a run's file system with a map from path to bytes, which the methods read and
 * change directly. Create and Resume hand out a work file that appends to its entry by path, so
 * its bytes can be read through the other methods at once, before any Close. SwapIn and PutBack
 * move whole entries between names and report failure as text, empty for success. Locks live
 * apart, in a set of directory names. Work files and locks hold references into the object that
 * made them, so it must outlive them.
 */
#pragma once
// Files of a run kept in memory, by path, with the promises of TRunFiles as far as a map of
// bytes can keep them: a work file is always new, a swap keeps the previous copy under its
// second name, one lock per directory. For rule tests that need no real file system.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/FileError.h"
#include "engine/RunFiles.h"
#include "trust/FileCheck.h"
#include "trust/Sha256.h"

namespace test_support {

class TMemoryFiles final : public TRunFiles {
 public:
  std::map<std::string, std::string> files;  // the bytes of each file, by its full path

  std::unique_ptr<TRunLock> Lock(const std::string& dir) override {
    return std::make_unique<TLock>(*this, dir);
  }
  std::unique_ptr<TWorkFile> Create(const std::string& path) override {
    files[path].clear();  // whatever held the name is gone and receives nothing
    return std::make_unique<TFile>(files, path, 0);
  }
  // Continues an entry only when it holds at least one byte and fewer than below; otherwise the
  // result is null and the entry stays as it was. With 5 bytes kept, a below of 6 gives a file
  // whose End is 5, and a below of 5 gives null.
  std::unique_ptr<TWorkFile> Resume(const std::string& path, int64_t below) override {
    const auto found = files.find(path);
    if (found == files.end() || found->second.empty() ||
        static_cast<int64_t>(found->second.size()) >= below)
      return nullptr;
    return std::make_unique<TFile>(files, path, static_cast<int64_t>(found->second.size()));
  }
  bool Delete(const std::string& path) override { return files.erase(path) > 0; }
  bool Exists(const std::string& path) override { return files.count(path) > 0; }
  bool Holds(const std::string& path, const TFileCheck& check) override {
    const auto found = files.find(path);
    // The size is compared first, so bytes of another length are not hashed at all.
    if (found == files.end() || static_cast<int64_t>(found->second.size()) != check.size)
      return false;
    TSha256 hash;
    hash.Update(found->second.data(), found->second.size());
    return hash.Final() == check.sha256;
  }
  std::string SwapIn(const std::string& installed, const std::string& copy,
                     const std::string& old) override {
    const auto found = files.find(copy);
    if (found == files.end()) return "no new copy " + copy;
    // The previous bytes must be saved before the next line overwrites them; with nothing
    // installed, an entry already under old stays. Adding to a std::map leaves found valid, so it
    // can still be read and its entry erased last.
    if (Exists(installed)) files[old] = files[installed];
    files[installed] = found->second;
    files.erase(copy);
    return {};
  }
  std::string PutBack(const std::string& old, const std::string& installed) override {
    const auto found = files.find(old);
    if (found == files.end()) return "no previous copy " + old;
    // Overwrites whatever is installed and then uses up the old copy, so a second call in a row
    // returns the error text.
    files[installed] = found->second;
    files.erase(old);
    return {};
  }
  void SyncDirectory(const std::string&) override {}
  bool SyncFileSystem(const std::string&) override { return false; }
  void SetFlushAnchor(const std::string&) override {}
  std::string BootId() override { return "memory"; }
  std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override {
    const auto found = files.find(path);
    // A size equal to the limit is still read. Missing and too large look the same here; ReadText
    // tells them apart in its message.
    if (found == files.end() || found->second.size() > limit) return std::nullopt;
    return found->second;
  }
  TFileText ReadText(const std::string& path, std::size_t limit) override {
    const auto found = files.find(path);
    if (found == files.end()) return {std::nullopt, "cannot read " + path + ": no such file"};
    if (found->second.size() > limit) return {std::nullopt, "cannot read " + path + ": too large"};
    return {found->second, {}};
  }
  void WriteWhole(const std::string& path, const std::string&, const std::string& text) override {
    files[path] = text;
  }
  // The first line creates the entry. The line goes in as given, with no line break added, and the
  // unnamed number is ignored, so nothing is trimmed.
  std::string AppendLog(const std::string& path, const std::string& line, int64_t) override {
    files[path] += line;
    return {};
  }

 private:
  class TLock final : public TRunLock {
   public:
    TLock(TMemoryFiles& owner, std::string dir) : owner_(owner), dir_(std::move(dir)) {
      // The insertion fails when the name is already in the set, so a second lock on a held
      // directory is made but not acquired.
      acquired_ = owner_.locked_.insert(dir_).second;
    }
    ~TLock() override {
      // A refused lock must leave the name alone, or it would free the directory under its holder.
      if (acquired_) owner_.locked_.erase(dir_);
    }
    bool Acquired() const override { return acquired_; }

   private:
    TMemoryFiles& owner_;
    std::string dir_;
    bool acquired_ = false;
  };

  // Appends to the map's entry at once; a file removed under it takes no more bytes.
  class TFile final : public TWorkFile {
   public:
    TFile(std::map<std::string, std::string>& files, std::string path, int64_t resumed)
        : files_(files), path_(std::move(path)), resumed_(resumed) {}
    void Write(const char* data, std::size_t size) override {
      // Looked up on each call, since Delete or a swap can erase the entry between two writes and
      // a kept iterator would dangle.
      const auto found = files_.find(path_);
      if (closed_ || found == files_.end()) throw EFileError("cannot write " + path_);
      found->second.append(data, size);
      written_ += static_cast<int64_t>(size);
    }
    void Drain() override {}
    void Sync() override {}
    void Close() override { closed_ = true; }
    // No permissions are kept, so the answer is only whether there is an installed file to take
    // them from.
    bool CopyPermissions(const std::string& installed) override {
      return files_.count(installed) > 0;
    }
    void StartWriteback() override {}
    void StartOver() override {
      // Makes the entry again if it was removed, so writing can go on after a Delete.
      files_[path_].clear();
      resumed_ = 0;
      written_ = 0;
    }
    void DropCached(int64_t, int64_t) const override {}
    void ReadResumed(TStream& sink) const override {
      const std::string& bytes = files_.at(path_);
      // Only the first resumed_ bytes go out, not those written since; for a file from Create that
      // is none.
      sink.Write(bytes.data(), static_cast<std::size_t>(resumed_));
    }
    int64_t Written() const override { return written_; }
    // With 5 bytes resumed and 3 written since, this is 8.
    int64_t End() const override { return resumed_ + written_; }
    int64_t Resumed() const override { return resumed_; }
    const std::string& Path() const override { return path_; }
    std::optional<TFileStamp> Stamp() const override { return std::nullopt; }
    std::optional<std::string> ReadNote(const std::string&) const override { return std::nullopt; }
    bool WriteNote(const std::string&, const std::string&) override { return false; }
    void RemoveNote(const std::string&) override {}

   private:
    std::map<std::string, std::string>& files_;
    std::string path_;
    int64_t resumed_;
    int64_t written_ = 0;
    bool closed_ = false;
  };

  // Directories now held, spelt as the caller gave them: two spellings of one directory count as
  // two.
  std::set<std::string> locked_;
};

}  // namespace test_support
