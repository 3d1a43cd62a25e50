#pragma once
// A child that runs as an ordinary user rather than root, over a tree of that user's, so that
// a test sees what root's rights would hide. POSIX only.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

inline constexpr uid_t kNobody = 65534;

// Gives `tree` and everything under it to the ordinary user.
inline void GiveToOrdinaryUser(const std::string& tree) {
  EXPECT_EQ(::chown(tree.c_str(), kNobody, kNobody), 0) << tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tree))
    EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
}

// `argv` run as the ordinary user, with no group of root's.
inline std::vector<std::string> AsOrdinaryUser(std::vector<std::string> argv) {
  argv.insert(argv.begin(),
              {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  return argv;
}

}  // namespace test_support
