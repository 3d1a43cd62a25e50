// Signatures made by the minisign program verify here, and lists made by updater-publish
// verify with the minisign program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/PublishTool.h"
#include "support/TempDir.h"
#include "trust/Minisign.h"

namespace {

using test_support::Minisign;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

class MinisignInterop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::HaveMinisign())
        << "minisign is not installed (scripts/setup installs it): " << test_support::kMinisignPath;
    const auto r = Minisign({"-G", "-p", "key.pub", "-s", "key.sec", "-W"}, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    publicKey_ = ReadFile(dir_ / "key.pub");
  }

  // Signs `name` with the CLI; extra arguments choose the algorithm and comment.
  std::string Sign(const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"-S", "-s", "key.sec", "-m", name};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = Minisign(args, dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return ReadFile(dir_ / (name + ".minisig"));
  }

  TempDir dir_;
  std::string publicKey_;
};

TEST_F(MinisignInterop, CliSignaturesVerifyHere) {
  const std::string message = "[INFO]\nVERSION=3.0\n[UPDATEFILE]\nFILE1=http://h/a b\n";
  WriteFile(dir_ / "list.ini", message);
  const struct {
    const char* name;
    std::vector<std::string> extra;
    bool prehashed;
  } cases[] = {
      {"default (prehashed)", {}, true},
      {"legacy (pure)", {"-l"}, false},
      {"own trusted comment", {"-t", "release 3.0 \xE4\xB8\xAD"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signature = Sign("list.ini", c.extra);
    minisign::TSignature parsed;
    ASSERT_TRUE(minisign::ParseSignature(signature, parsed).Ok());
    EXPECT_EQ(parsed.prehashed, c.prehashed);
    const minisign::TResult ok = minisign::Verify(publicKey_, signature, message);
    EXPECT_TRUE(ok.Ok()) << ok.reason;
    EXPECT_EQ(minisign::Verify(publicKey_, signature, message + " ").error,
              minisign::TError::SignatureMismatch);
    // The key's bare line, as Config.ini holds it, works as well as the file.
    const std::string line = publicKey_.substr(publicKey_.find('\n') + 1);
    EXPECT_TRUE(minisign::Verify(line, signature, message).Ok());
  }
}

TEST_F(MinisignInterop, SignatureFromAnotherCliKeyIsRefused) {
  WriteFile(dir_ / "list.ini", "x");
  const std::string signature = Sign("list.ini");
  ASSERT_EQ(Minisign({"-G", "-p", "other.pub", "-s", "other.sec", "-W"}, dir_.path()).exitCode, 0);
  EXPECT_EQ(minisign::Verify(ReadFile(dir_ / "other.pub"), signature, "x").error,
            minisign::TError::KeyIdMismatch);
}

TEST_F(MinisignInterop, PublishedListSignedByTheCliVerifiesWithTheCli) {
  std::filesystem::create_directory(dir_ / "rel");
  WriteFile(dir_ / "rel/app.bin", std::string(100000, '\x7F'));
  WriteFile(dir_ / "cfg.ini", "[UPDATE]\nLISTADDRESS=https://h/list.ini\nPUBLICKEY=x\n");
  const auto published = test_support::Publish({"--version", "3.0", "--base-url", "https://h/r/",
                                                "--config", "cfg.ini", "-o", "list.ini", "rel"},
                                               dir_.path());
  ASSERT_EQ(published.exitCode, 0) << published.err;
  const std::string signature = Sign("list.ini");

  const auto verified = Minisign({"-V", "-p", "key.pub", "-m", "list.ini"}, dir_.path());
  EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
  EXPECT_TRUE(minisign::Verify(publicKey_, signature, ReadFile(dir_ / "list.ini")).Ok());

  // The CLI's check can fail: the same signature over a changed list does not verify.
  WriteFile(dir_ / "list.ini", ReadFile(dir_ / "list.ini") + "FILE3=http://evil/x\n");
  EXPECT_NE(Minisign({"-V", "-p", "key.pub", "-m", "list.ini"}, dir_.path()).exitCode, 0);
}

}  // namespace
