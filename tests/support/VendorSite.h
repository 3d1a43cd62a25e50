#pragma once
// A vendor's site as updater-publish lays it out (the list, its signature, files/, root/),
// uploaded to the loopback server a few files at a time, as an upload reaches a static server.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestServer.h"

namespace test_support {

// The paths of every regular file under `dir`, relative to it, "/" between their parts.
inline std::set<std::string> SiteFiles(const std::string& dir) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files.insert(std::filesystem::relative(entry.path(), dir).generic_string());
  return files;
}

// What the server holds below `prefix` ("/myapp/"): the files uploaded so far, each as it was
// when it was uploaded.
class UploadedSite {
 public:
  UploadedSite(std::string site, std::string prefix)
      : site_(std::move(site)), prefix_(std::move(prefix)) {}

  void Upload(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
      Server().file(prefix_ + path, ReadFile(site_ + "/" + path));
  }
  void Upload(const std::set<std::string>& paths) {
    Upload(std::vector<std::string>(paths.begin(), paths.end()));
  }
  std::string Url(const std::string& path) const { return Server().url(prefix_ + path); }

 private:
  std::string site_;
  std::string prefix_;
};

}  // namespace test_support
