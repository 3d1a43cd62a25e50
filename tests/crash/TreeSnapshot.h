#pragma once
// Everything under a directory except one subtree, to prove a run touched nothing else.
#include <map>
#include <string>
#include <vector>

namespace crash {

// Relative path -> kind, permission bits and content.
using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot Snapshot(const std::string& root, const std::string& skip);
// One line per path that appeared, vanished or changed.
std::vector<std::string> Differences(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace crash
