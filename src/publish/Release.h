#pragma once
// The files of a release directory, checked against what the updater can install.
#include <optional>
#include <string>
#include <vector>

inline constexpr int kMaxListFiles = 256;  // the updater reads FILE1 to FILE256
inline constexpr char kConfigName[] = "Config.ini";

struct TReleaseFile {
  std::string name;
  std::string path;  // in the release directory
};

// The regular files of `dir` in byte order of their names. `extraName` (when not empty) counts
// as one more file of the release, whether or not it is there yet; `listName` is the name the
// list will have. Throws ERefusal with one line per problem found.
std::vector<TReleaseFile> ScanRelease(const std::string& dir, const std::string& extraName,
                                      const std::string& listName);
