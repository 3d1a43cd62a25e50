#pragma once
// A key pair made by the minisign program, and lists signed with it by that program, as a
// vendor makes them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/PublishTool.h"
#include "support/TempDir.h"

namespace test_support {

class MinisignCliKey {
 public:
  // Makes NAME.pub and NAME.sec (without a password) in `dir`.
  MinisignCliKey(const TempDir& dir, std::string name) : dir_(dir), name_(std::move(name)) {
    const auto r = Minisign({"-G", "-p", name_ + ".pub", "-s", name_ + ".sec", "-W"}, dir_.path());
    if (r.exitCode != 0) throw std::runtime_error("minisign -G failed: " + r.out + r.err);
  }

  // The "RW..." line, as PUBLICKEY holds it.
  std::string PublicKeyLine() const {
    std::string text = ReadFile(dir_ / (name_ + ".pub"));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  // The signature file "minisign -S" writes for `list`.
  std::string Sign(const std::string& list) const {
    const std::string file = name_ + "-signed.ini";
    WriteFile(dir_ / file, list);
    const auto r = Minisign({"-S", "-s", name_ + ".sec", "-m", file}, dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return ReadFile(dir_ / (file + ".minisig"));
  }

 private:
  const TempDir& dir_;
  std::string name_;
};

}  // namespace test_support
