#pragma once
// Runs updater-publish and minisign as the vendor would, in a scratch directory.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace test_support {

inline const std::string kPublishPath = UPDATER_PUBLISH_PATH;
inline const std::string kMinisignPath = UPDATER_MINISIGN_PATH;

inline bool HaveMinisign() {
  return std::filesystem::exists(kMinisignPath);
}

inline ProgramResult Publish(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{kPublishPath};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, cwd);
}

inline ProgramResult Minisign(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{kMinisignPath};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, cwd);
}

// Every entry under `dir` with its content ("<dir>" for directories), to see that nothing
// was written.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink())
      entries[path] = "<link " + std::filesystem::read_symlink(entry.path()).string() + ">";
    else if (entry.is_directory())
      entries[path] = "<dir>";
    else if (entry.is_regular_file())
      entries[path] = ReadFile(path);
    else
      entries[path] = "<special>";
  }
  return entries;
}

}  // namespace test_support
