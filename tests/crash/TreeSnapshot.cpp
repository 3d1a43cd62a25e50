/*
 * Records a directory tree as a map from relative path to a text describing the entry, and
 * compares two such maps by path and text.
 */
#include "TreeSnapshot.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace crash {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::directory_entry& e) {
  const auto mode = std::to_string(static_cast<unsigned>(e.symlink_status().permissions()));
  // Tested before is_directory, which follows links and would report a link to a directory as a
  // directory.
  if (e.is_symlink()) return "link " + fs::read_symlink(e.path()).string();
  if (e.is_directory()) return "dir " + mode;
  std::ifstream in(e.path(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return "file " + mode + " " + s.str();
}

}  // namespace

TreeSnapshot Snapshot(const std::string& root, const std::string& skip) {
  TreeSnapshot snap;
  const fs::path skipped = fs::weakly_canonical(skip);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (fs::weakly_canonical(it->path()) == skipped) {
      // Without this the next increment would descend into the skipped directory and record its
      // contents.
      it.disable_recursion_pending();
      continue;
    }
    snap[fs::relative(it->path(), root).string()] = Describe(*it);
  }
  return snap;
}

std::vector<std::string> Differences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::vector<std::string> out;
  for (const auto& [path, what] : before) {
    const auto it = after.find(path);
    if (it == after.end())
      out.push_back("vanished: " + path);
    else if (it->second != what)
      out.push_back("changed: " + path);
  }
  // The first loop walks only the old paths, so new ones need this second pass.
  for (const auto& [path, what] : after)
    if (!before.contains(path)) out.push_back("appeared: " + path);
  return out;
}

}  // namespace crash
