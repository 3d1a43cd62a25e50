// A changed file moved as a patch made by the real `zstd --patch-from`: applied against the
// installed copy when its digest is the patch's source, and any failure of the patch (missing,
// cut off, of the wrong hash, corrupt, too long, decoding to other bytes) brings the whole file
// in the same run, without a question. Each case ends with the right bytes installed and the
// expected requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/ZstdPatch.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "support/SmallFileSystem.h"
#endif

using test_support::kSuccess;
using test_support::MakePatch;
using test_support::MakeUnsizedPatch;
using test_support::PathExists;
using test_support::Question;
using test_support::RandomBytes;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

class PatchedUpdateTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    ASSERT_TRUE(test_support::CanMakePatches()) << "zstd is not installed (scripts/setup)";
    old_ = RandomBytes(1 << 20, 1);
    new_ = old_;
    new_.insert(1000, RandomBytes(20000, 2));
    for (std::size_t at = 50000; at < new_.size(); at += 100000) new_[at] ^= 0x11;
    patch_ = MakePatch(old_, new_);
  }

  // The list of 2.0: f.bin bound to the new bytes, with one patch at `patchUrl` listed with
  // `from` as its source and `listed` as its bytes; Config.ini at 1.0 and the old f.bin.
  void Serve(const std::string& patchUrl, const std::string& from, const std::string& listed) {
    UpdateList list("2.0");
    list.File(Server().url("/f.bin"))
        .Key("SIZE", std::to_string(new_.size()))
        .Key("SHA256", Sha256Hex(new_));
    const std::string n = "1_1=";
    list.Line("PATCH" + n + patchUrl)
        .Line("PATCHFROM" + n + Sha256Hex(from))
        .Line("PATCHSIZE" + n + std::to_string(listed.size()))
        .Line("PATCHSHA256" + n + Sha256Hex(listed));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    Server().on("HEAD", "/f.bin", Response{.body = new_});
    Server().on("GET", "/f.bin", Response{.body = new_});
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
                                      "\nLOGFILE=run.log\n[INFO]\nVERSION=1.0\n");
    test_support::RemoveFile(app / "run.log");
    WriteFile(app / "f.bin", old_);
  }

  std::string old_, new_, patch_;
};

const std::vector<std::string> kPatchOnly = {"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                             "GET /f.patch"};
const std::vector<std::string> kWholeOnly = {"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                             "GET /f.bin"};
const std::vector<std::string> kPatchThenWhole = {"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                                  "GET /f.patch", "GET /f.bin"};

TEST_F(PatchedUpdateTest, APatchIsAppliedOrTheWholeFileComesInTheSameRun) {
  std::string corrupt = patch_;
  for (std::size_t i = 30; i < corrupt.size(); i += 61) corrupt[i] ^= 0x5a;
  // Decodes to more than SIZEn: the new bytes and a megabyte more.
  const std::string bomb = MakePatch(old_, new_ + RandomBytes(1 << 20, 3));
  // The same from a frame that does not say its size: it is stopped where its output is.
  const std::string unsizedBomb = MakeUnsizedPatch(old_, new_ + RandomBytes(1 << 20, 3));
  // Decodes to bytes of the listed size that are not the listed file.
  std::string other = new_;
  other[7] ^= 1;
  const std::string wrongOutput = MakePatch(old_, other);
  const struct {
    const char* label;
    std::string from;    // the listed source digest's bytes
    std::string listed;  // the patch's bytes as the list describes them
    Response get;        // what GET /f.patch answers
    std::vector<std::string> requests;
    bool patched;  // the log says "patch", else "whole"
  } cases[] = {
      {"applied", old_, patch_, Response{.body = patch_}, kPatchOnly, true},
      {"a source that is not installed", "another file", patch_, Response{.body = patch_},
       kWholeOnly, false},
      {"a 404 patch", old_, patch_, Response{.status = 404, .reason = "Not Found"}, kPatchThenWhole,
       false},
      {"a patch cut off", old_, patch_, Response{.body = patch_, .cutAfter = patch_.size() / 2},
       kPatchThenWhole, false},
      {"a patch of the wrong hash", old_, patch_ + "x", Response{.body = patch_ + "y"},
       kPatchThenWhole, false},
      {"a corrupt frame", old_, corrupt, Response{.body = corrupt}, kPatchThenWhole, false},
      {"a frame that decodes past SIZEn", old_, bomb, Response{.body = bomb}, kPatchThenWhole,
       false},
      {"a frame of no stated size that decodes past SIZEn", old_, unsizedBomb,
       Response{.body = unsizedBomb}, kPatchThenWhole, false},
      {"a frame whose output hashes wrong", old_, wrongOutput, Response{.body = wrongOutput},
       kPatchThenWhole, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    Serve(Server().url("/f.patch"), c.from, c.listed);
    Server().on("GET", "/f.patch", c.get);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(ReadFile(app / "f.bin") == new_);  // not printed: a megabyte
    EXPECT_EQ(Server().requestLines(), c.requests);
    EXPECT_FALSE(PathExists(app / "f.bin.patch"));
    EXPECT_FALSE(PathExists(app / "f.bin.bak"));
    const std::string moved =
        c.patched ? "f.bin: patch, " + std::to_string(patch_.size()) + " bytes moved"
                  : "f.bin: whole, " + std::to_string(new_.size()) + " bytes moved";
    EXPECT_THAT(ReadFile(app / "run.log"), testing::HasSubstr(moved));
  }
}

// A patch behind two redirects is followed, as any bound download's body is.
TEST_F(PatchedUpdateTest, APatchBehindRedirectsIsFollowed) {
  Serve(Server().url("/f.patch"), old_, patch_);
  Server().on(
      "GET", "/f.patch",
      Response{
          .status = 302, .reason = "Found", .headers = {{"Location", Server().url("/moved")}}});
  Server().on("GET", "/moved",
              Response{.status = 301,
                       .reason = "Moved Permanently",
                       .headers = {{"Location", Server().url("/p/f.zst")}}});
  Server().on("GET", "/p/f.zst", Response{.body = patch_});
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_TRUE(ReadFile(app / "f.bin") == new_);
  EXPECT_EQ(Server().requestLines(),
            (std::vector<std::string>{"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                      "GET /f.patch", "GET /moved", "GET /p/f.zst"}));
}

// A patch cut off in a run whose whole file fails too is kept; the next run asks for its rest
// and applies it.
TEST_F(PatchedUpdateTest, ACutOffPatchIsResumedByTheNextRun) {
  Serve(Server().url("/f.patch"), old_, patch_);
  const std::size_t half = patch_.size() / 2;
  Server().on("GET", "/f.patch", Response{.body = patch_, .cutAfter = half});
  Server().on("GET", "/f.bin", Response{.status = 404, .reason = "Not Found"});
  answerYes = false;
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{Question("f.bin")});
  EXPECT_TRUE(ReadFile(app / "f.bin") == old_);
  ASSERT_TRUE(PathExists(app / "f.bin.patch"));

  StartClean();
  RunIn(app.path());
  Serve(Server().url("/f.patch"), old_, patch_);
  Server().onRange("/f.patch", "bytes=" + std::to_string(half) + "-",
                   Response{.status = 206,
                            .reason = "Partial Content",
                            .headers = {{"Content-Range", "bytes " + std::to_string(half) + "-" +
                                                              std::to_string(patch_.size() - 1) +
                                                              "/" + std::to_string(patch_.size())}},
                            .body = patch_.substr(half)});
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_TRUE(ReadFile(app / "f.bin") == new_);
  EXPECT_EQ(Server().requestLines(), kPatchOnly);
  EXPECT_EQ(Server().requests().back().header("Range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_FALSE(PathExists(app / "f.bin.patch"));
}

}  // namespace

namespace {

// 取消 while the patch is being decoded (NAME.bak is being written) stops the run there: the
// installed file stays as it was, the whole file is never asked for, and no work file stays
// but the patch's.
TEST_F(PatchedUpdateTest, CancelDuringTheDecodeLeavesTheInstalledFile) {
  // Large enough that the decode lasts many of the timer's ticks.
  old_ = RandomBytes(std::size_t{96} << 20, 4);
  new_ = old_;
  new_.insert(4096, RandomBytes(65536, 5));
  patch_ = MakePatch(old_, new_);
  Serve(Server().url("/f.patch"), old_, patch_);
  Server().on("GET", "/f.patch", Response{.body = patch_});
  During([this] { return PathExists(app / "f.bin.bak"); }, [this] { Click(); });
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_TRUE(ReadFile(app / "f.bin") == old_);
  EXPECT_EQ(Server().requestLines(), kPatchOnly);
  EXPECT_FALSE(PathExists(app / "f.bin.bak"));
}

}  // namespace

namespace {

// What a kill in the middle of a decode leaves (NAME.bak written part way, the whole patch in
// NAME.patch, a foreign NAME.patch of another release) is repaired by the next run: the patch
// is fetched and applied again, and nothing of the earlier run's work stays.
TEST_F(PatchedUpdateTest, TheRunAfterAKillDuringTheDecodeRepairs) {
  const struct {
    const char* label;
    std::string bak;    // what the killed run left in f.bin.bak
    std::string patch;  // and in f.bin.patch
  } cases[] = {
      {"the output half written, the patch whole", new_.substr(0, new_.size() / 2), patch_},
      {"the output begun, another release's patch", new_.substr(0, 100), RandomBytes(5000, 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    RunIn(app.path());
    Serve(Server().url("/f.patch"), old_, patch_);
    Server().on("GET", "/f.patch", Response{.body = patch_});
    WriteFile(app / "f.bin.bak", c.bak);
    WriteFile(app / "f.bin.patch", c.patch);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(ReadFile(app / "f.bin") == new_);
    EXPECT_EQ(Server().requestLines(), kPatchOnly);
    EXPECT_FALSE(PathExists(app / "f.bin.bak"));
    EXPECT_FALSE(PathExists(app / "f.bin.patch"));
  }
}

}  // namespace

namespace {

// The figures follow the bytes that move: "文档大小" and the overall total are the patch's size,
// and the overall figure ends there.
TEST_F(PatchedUpdateTest, TheFiguresShowThePatchsBytes) {
  Serve(Server().url("/f.patch"), old_, patch_);
  Server().on("GET", "/f.patch", Response{.body = patch_});
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  const auto size = static_cast<int64_t>(patch_.size());
  int shown = 0;
  for (const TProgressView& view : observer.views) {
    if (view.FileName != "f.bin") continue;
    ++shown;
    EXPECT_EQ(view.FileSize, size);
    EXPECT_EQ(view.RunTotal, size);
    EXPECT_LE(view.Received, size);
  }
  EXPECT_GT(shown, 0);
  ASSERT_FALSE(observer.views.empty());
  EXPECT_EQ(observer.views.back().RunDone, size);
}

}  // namespace

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

// Whatever holds the name NAME.bak when the decode starts (a link to another file, a second
// name of one, a FIFO) is removed before the work file is made and mapped: the other file never
// receives a byte, and the decode is not held up.
TEST_F(PatchedUpdateTest, WhatHoldsTheWorkFilesNameIsNeverWrittenThrough) {
  const std::string victim = "another file's bytes";
  const struct {
    const char* label;
    std::function<void(const fs::path& at, const fs::path& other)> place;
  } cases[] = {
      {"a symlink to another file",
       [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); }},
      {"a hard link of another file",
       [](const fs::path& at, const fs::path& other) { fs::create_hard_link(other, at); }},
      {"a FIFO",
       [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    Serve(Server().url("/f.patch"), old_, patch_);
    Server().on("GET", "/f.patch", Response{.body = patch_});
    WriteFile(app / "other.txt", victim);
    c.place(app / "f.bin.bak", app / "other.txt");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(ReadFile(app / "f.bin") == new_);
    EXPECT_EQ(ReadFile(app / "other.txt"), victim);
    EXPECT_EQ(Server().requestLines(), kPatchOnly);
    EXPECT_THAT(ReadFile(app / "run.log"),
                testing::HasSubstr("f.bin: patch, " + std::to_string(patch_.size()) + " bytes"));
    test_support::RemoveFile(app / "other.txt");
  }
}

// A disk without room for the output fails the patch before a byte is made through its
// mapping, as an ordinary failure with the path and the reason, and the whole file is tried.
TEST_F(PatchedUpdateTest, ADiskWithoutRoomForTheOutputFailsThePatchWithItsReason) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  test_support::SmallFileSystem disk(app.path(), 6 * MiB);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
  // The old file and the new one do not fit side by side.
  old_ = RandomBytes(3 * MiB, 11);
  new_ = old_;
  new_.insert(4096, RandomBytes(64 * 1024, 12));
  patch_ = MakePatch(old_, new_);
  Serve(Server().url("/f.patch"), old_, patch_);
  Server().on("GET", "/f.patch", Response{.body = patch_});
  Click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{Question("f.bin"), kSuccess}));
  EXPECT_TRUE(ReadFile(app / "f.bin") == old_);
  EXPECT_EQ(Server().requestLines(), kPatchThenWhole);
  EXPECT_THAT(ReadFile(app / "run.log"),
              testing::HasSubstr("patch for f.bin not applied (" + (app / "f.bin.bak") +
                                 ": cannot reserve " + std::to_string(new_.size() + 1) +
                                 " bytes: No space left on device)"));
}

}  // namespace
#endif
