#pragma once
// A run's files on this build's platform, counting per path the asks that read an installed
// file whole unless its note speaks for it: the up-to-date check and the digest.
#include <map>
#include <mutex>
#include <string>

#include "support/WatchedFiles.h"

namespace test_support {

class TCheckCountingFiles : public TWatchedFiles {
 public:
  explicit TCheckCountingFiles(TRunFiles& real) : TWatchedFiles(real), real_(real) {}

  // How many times Holds or Digest was asked about `path` (from any thread).
  int Asked(const std::string& path) const {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = asked_.find(path);
    return it == asked_.end() ? 0 : it->second;
  }

  bool Holds(const std::string& path, const TFileCheck& check) override {
    Count(path);
    return real_.Holds(path, check);
  }
  std::optional<TSha256Digest> Digest(const std::string& path) override {
    Count(path);
    return real_.Digest(path);
  }
  std::unique_ptr<TMappedFile> Map(const std::string& path, std::string& why) override {
    return real_.Map(path, why);
  }
  bool NameFits(const std::string& name) override { return real_.NameFits(name); }
  std::string NameKey(const std::string& name) override { return real_.NameKey(name); }

 private:
  void Count(const std::string& path) {
    const std::lock_guard<std::mutex> hold(mutex_);
    ++asked_[path];
  }

  TRunFiles& real_;
  mutable std::mutex mutex_;
  std::map<std::string, int> asked_;
};

}  // namespace test_support
