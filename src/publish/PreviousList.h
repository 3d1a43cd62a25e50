#pragma once
// The list of the release before this one (--previous): what this release must follow, and the
// URLs of the files that it leaves as they were.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "trust/FileCheck.h"

class TPreviousList {
 public:
  // Reads the list at `path`. Throws ERefusal when there is no such file, it has no [INFO]
  // VERSION or `version` does not sort after that one, or its PUBLISHED is not a date.
  TPreviousList(const std::string& path, const std::string& version);

  const std::string& Path() const { return path_; }
  const std::string& Version() const { return version_; }
  // Its PUBLISHED; nothing for a list from before dated lists.
  std::optional<std::int64_t> Published() const { return published_; }
  // The URL it gave the file installed as `name` when that entry had exactly this size and
  // SHA-256 and its URL is on the server of `baseUrl`; nothing otherwise.
  std::optional<std::string> UnchangedUrl(const std::string& name, const TFileCheck& file,
                                          const std::string& baseUrl) const;

 private:
  struct TEntry {
    std::string url;
    TFileCheck check;
  };
  std::string path_;
  std::string version_;
  std::optional<std::int64_t> published_;
  std::map<std::string, TEntry> entries_;  // by installed name; the first entry of a name
};
