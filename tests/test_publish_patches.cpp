#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "support/PublishTool.h"
#include "support/Sha256Hex.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using test_support::Publish;
using test_support::ReadFile;
using test_support::RunProgram;
using test_support::Sha256Hex;
using test_support::TempDir;
using test_support::WriteFile;

const std::string kBase = "https://cdn.example.com/app/2.0/";
const std::string kZstd = "/usr/bin/zstd";

// Bytes that do not compress, the same on every run: only matches against the old file can
// make a patch small.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A rebuild of `old`: a few bytes changed in every 64 KiB, and 4 KiB inserted near the start.
std::string Rebuilt(std::string old, unsigned seed) {
  for (std::size_t at = 1000; at < old.size(); at += 64 << 10) old.replace(at, 8, Noise(8, seed++));
  old.insert(std::min<std::size_t>(old.size(), 512), Noise(4096, seed));
  return old;
}

std::string PatchFileName(const std::string& name, const std::string& old) {
  return name + ".from-" + Sha256Hex(old) + ".zst";
}

class PublishPatchTest : public testing::Test {
 protected:
  PublishPatchTest() {
    fs::create_directory(rel_);
    fs::create_directory(old_);
    fs::create_directory(older_);
  }
  std::string Value(const std::string& key) {
    return ReadIniString(test_support::TestIni(), list_, "UPDATEFILE", key);
  }
  test_support::ProgramResult Run(std::vector<std::string> patchArgs) {
    std::vector<std::string> args{"--version", "2.0", "--base-url", kBase, "-o", list_};
    args.insert(args.end(), patchArgs.begin(), patchArgs.end());
    args.push_back("rel");
    return Publish(args, work_.path());
  }
  // What the real zstd makes of `patch` applied to `old`.
  std::string ZstdApplies(const std::string& patch, const std::string& old) {
    const std::string out = work_ / "zstd-out";
    const auto r = RunProgram({kZstd, "-q", "-f", "-d", "--patch-from=" + old, patch, "-o", out},
                              work_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? ReadFile(out) : "";
  }

  TempDir work_;
  const std::string rel_ = work_ / "rel";
  const std::string old_ = work_ / "old";
  const std::string older_ = work_ / "older";
  const std::string list_ = work_ / "list.ini";
};

// The release has a.bin; each case sets up what the previous trees hold and names the patches
// the list must carry for it, in order: the digest of each patch's source.
struct TreeCase {
  const char* name;
  std::function<void(const std::string& old, const std::string& older, const std::string& now)>
      setUp;
  std::vector<std::string> trees;    // given as --patch-from, in order
  std::vector<std::string> sources;  // the old contents the listed patches apply to
  std::string message;               // a part of what is printed
};

const std::string kNew = Rebuilt(Noise(256 << 10, 1), 2);
const std::string kOld = Noise(256 << 10, 1);
const std::string kOlder = Rebuilt(Noise(256 << 10, 1), 7);

const TreeCase kTreeCases[] = {
    {"unchanged file: no patch",
     [](auto& old, auto&, auto& now) { WriteFile(old + "/a.bin", now); },
     {"old"},
     {},
     "0 patches"},
    {"changed file: one patch",
     [](auto& old, auto&, auto&) { WriteFile(old + "/a.bin", kOld); },
     {"old"},
     {kOld},
     "made a.bin.from-"},
    {"patch over half the file: left out",
     [](auto& old, auto&, auto&) { WriteFile(old + "/a.bin", Noise(256 << 10, 99)); },
     {"old"},
     {},
     "no patch for a.bin from old: it would be more than half the file"},
    {"two trees: two patches, newest first",
     [](auto& old, auto& older, auto&) {
       WriteFile(old + "/a.bin", kOld);
       WriteFile(older + "/a.bin", kOlder);
     },
     {"old", "older"},
     {kOld, kOlder},
     "from older: 1 patches"},
    {"two trees with the same file: one patch",
     [](auto& old, auto& older, auto&) {
       WriteFile(old + "/a.bin", kOld);
       WriteFile(older + "/a.bin", kOld);
     },
     {"old", "older"},
     {kOld},
     "from older: 0 patches"},
    {"tree without the file: no patch",
     [](auto& old, auto&, auto&) { WriteFile(old + "/other.bin", kOld); },
     {"old"},
     {},
     "0 patches"},
    {"link in the tree: not followed",
     [](auto& old, auto& older, auto&) {
       WriteFile(older + "/target", kOld);
       fs::create_symlink(older + "/target", old + "/a.bin");
     },
     {"old"},
     {},
     "is a link, which is not followed"},
    {"FIFO in the tree: not opened",
     [](auto& old, auto&, auto&) { ASSERT_EQ(::mkfifo((old + "/a.bin").c_str(), 0600), 0); },
     {"old"},
     {},
     "is not a regular file"},
    {"directory in the tree: skipped",
     [](auto& old, auto&, auto&) { fs::create_directory(old + "/a.bin"); },
     {"old"},
     {},
     "is not a regular file"},
};

TEST_F(PublishPatchTest, PatchesFromEachTreeForEveryChangedFile) {
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.name);
    for (const std::string& dir : {rel_, old_, older_}) {
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
    WriteFile(rel_ + "/a.bin", kNew);
    c.setUp(old_, older_, kNew);
    std::vector<std::string> args;
    for (const std::string& tree : c.trees) args.insert(args.end(), {"--patch-from", tree});
    const auto r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Value("SHA2561"), Sha256Hex(kNew));
    for (std::size_t k = 1; k <= c.sources.size(); ++k) {
      const std::string nk = "1_" + std::to_string(k);
      const std::string name = PatchFileName("a.bin", c.sources[k - 1]);
      SCOPED_TRACE(name);
      const std::string patch = ReadFile(rel_ + "/" + name);
      EXPECT_EQ(Value("PATCH" + nk), kBase + name);
      EXPECT_EQ(Value("PATCHFROM" + nk), Sha256Hex(c.sources[k - 1]));
      EXPECT_EQ(Value("PATCHSIZE" + nk), std::to_string(patch.size()));
      EXPECT_EQ(Value("PATCHSHA256" + nk), Sha256Hex(patch));
      EXPECT_LE(patch.size() * 2, kNew.size());
      WriteFile(work_ / "source", c.sources[k - 1]);
      EXPECT_TRUE(ZstdApplies(rel_ + "/" + name, work_ / "source") == kNew);
    }
    const std::string after = "1_" + std::to_string(c.sources.size() + 1);
    EXPECT_EQ(Value("PATCH" + after), "");
    EXPECT_EQ(Value("PATCHFROM" + after), "");
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(rel_))
      written += entry.path().filename().string().starts_with("a.bin.from-");
    EXPECT_EQ(written, c.sources.size());
  }
}

// A patch made by the tool, applied by the real zstd, gives the new file byte for byte: for a
// rebuilt program, for a file that shrank to nothing but a few bytes, and for Config.ini with
// its new version.
TEST_F(PublishPatchTest, ZstdAppliesWhatTheToolMakes) {
  const std::string big = Noise(3 << 20, 11);
  const struct {
    const char* name;
    std::string old;
    std::string now;
  } cases[] = {
      {"program.exe", big, Rebuilt(big, 12)},
      {"moved.dat", Noise(1 << 20, 13), Noise(1 << 20, 13).substr(300 << 10) + "tail"},
      {"text.txt", std::string(100000, 'a'), std::string(99000, 'a') + std::string(1000, 'b')},
  };
  for (const auto& c : cases) {
    WriteFile(old_ + "/" + c.name, c.old);
    WriteFile(rel_ + "/" + c.name, c.now);
  }
  const auto r = Run({"--patch-from", "old"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string patch = rel_ + "/" + PatchFileName(c.name, c.old);
    ASSERT_TRUE(fs::exists(patch)) << r.err;
    EXPECT_TRUE(ZstdApplies(patch, old_ + "/" + c.name) == c.now);
    EXPECT_NE(r.err.find("made " + PatchFileName(c.name, c.old) + ": " +
                         std::to_string(fs::file_size(patch)) + " bytes instead of " +
                         std::to_string(c.now.size())),
              std::string::npos)
        << r.err;
  }
  // A rebuilt program moves in a small part of its size.
  EXPECT_LT(fs::file_size(rel_ + "/" + PatchFileName("program.exe", big)), big.size() / 20);
}

// zstd's finest levels lose the long matches against a reference of tens of MiB: a rebuilt
// 64 MiB program, 1 % of its 4 KiB blocks rewritten and 64 KiB inserted near its start, must
// still move in a small part of its size.
TEST_F(PublishPatchTest, ALargeRebuiltProgramMovesInASmallPart) {
  const std::string old = Noise(64 << 20, 21);
  std::string now = old;
  std::mt19937 random(22);
  const std::size_t blocks = now.size() / 4096;
  for (std::size_t i = 0; i < blocks / 100; ++i)
    now.replace(random() % blocks * 4096, 4096, Noise(4096, random()));
  now.insert(1 << 20, Noise(64 << 10, 23));
  WriteFile(old_ + "/program.exe", old);
  WriteFile(rel_ + "/program.exe", now);
  const auto r = Run({"--patch-from", "old"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string patch = rel_ + "/" + PatchFileName("program.exe", old);
  ASSERT_TRUE(fs::exists(patch)) << r.err;
  EXPECT_LT(fs::file_size(patch), now.size() / 50) << r.err;
  EXPECT_TRUE(ZstdApplies(patch, old_ + "/program.exe") == now);
}

TEST_F(PublishPatchTest, ConfigIsPatchedAsItWillBeWritten) {
  const std::string oldConfig = "[INFO]\nVERSION=1.0\n[UPDATE]\nLISTADDRESS=" + kBase +
                                "list.ini\n" + std::string(2000, ';') + "\n";
  WriteFile(old_ + "/Config.ini", oldConfig);
  WriteFile(work_ / "Config.ini", oldConfig);
  WriteFile(rel_ + "/a.bin", "a");
  const auto r = Run({"--config", "Config.ini", "--patch-from", "old"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string written = ReadFile(rel_ + "/Config.ini");
  ASSERT_NE(written.find("VERSION=2.0"), std::string::npos) << written;
  EXPECT_EQ(Value("FILE1"), kBase + "Config.ini");
  EXPECT_EQ(Value("PATCHFROM1_1"), Sha256Hex(oldConfig));
  const std::string patch = rel_ + "/" + PatchFileName("Config.ini", oldConfig);
  EXPECT_EQ(Value("PATCH1_1"), kBase + PatchFileName("Config.ini", oldConfig));
  EXPECT_TRUE(ZstdApplies(patch, old_ + "/Config.ini") == written);
}

// Publishing the same release again, with or without patches, lists the files only: the
// patches of a run before are not files of the release.
TEST_F(PublishPatchTest, PatchesWrittenBeforeAreNotListedAsFiles) {
  WriteFile(rel_ + "/a.bin", kNew);
  WriteFile(old_ + "/a.bin", kOld);
  ASSERT_EQ(Run({"--patch-from", "old"}).exitCode, 0);
  const std::string first = ReadFile(list_);
  const auto again = Run({"--patch-from", "old"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Value("FILE1"), kBase + "a.bin");
  EXPECT_EQ(Value("FILE2"), "");
  EXPECT_EQ(Value("PATCHSHA2561_1"),
            Sha256Hex(ReadFile(rel_ + "/" + PatchFileName("a.bin", kOld))));
  ASSERT_EQ(Run({}).exitCode, 0);
  EXPECT_EQ(Value("FILE2"), "");
  EXPECT_EQ(Value("PATCH1_1"), "");
  // A name that only looks like a patch of a file the release does not have is a file.
  WriteFile(rel_ + "/" + PatchFileName("gone.bin", kOld), "x");
  ASSERT_EQ(Run({}).exitCode, 0);
  EXPECT_EQ(Value("FILE2"), kBase + PatchFileName("gone.bin", kOld));
  EXPECT_FALSE(first.empty());
}

// The updater keeps a cut-off patch of NAME as NAME.patch, and refuses a patch whose work file
// is a file of the release: such a patch is not made.
TEST_F(PublishPatchTest, NoPatchWhoseWorkFileTheReleaseNames) {
  WriteFile(rel_ + "/a.bin", kNew);
  WriteFile(rel_ + "/a.bin.patch", "notes");
  WriteFile(old_ + "/a.bin", kOld);
  WriteFile(old_ + "/a.bin.patch", "old notes");
  const auto r = Run({"--patch-from", "old"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("no patch for a.bin from old: the release has a.bin.patch"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Value("FILE2"), kBase + "a.bin.patch");
  EXPECT_EQ(Value("PATCH1_1"), "");
  EXPECT_FALSE(fs::exists(rel_ + "/" + PatchFileName("a.bin", kOld)));
}

TEST_F(PublishPatchTest, UnusableTreesAreRefusedBeforeAnythingIsWritten) {
  WriteFile(rel_ + "/a.bin", kNew);
  WriteFile(work_ / "file", "x");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--patch-from", "missing"}, "--patch-from missing: not a directory"},
      {{"--patch-from", "file"}, "--patch-from file: not a directory"},
      {{"--patch-from", "old", "--patch-from", "old", "--patch-from", "old", "--patch-from", "old",
        "--patch-from", "old", "--patch-from", "old", "--patch-from", "old", "--patch-from", "old",
        "--patch-from", "old"},
       "at most 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto before = test_support::Snapshot(work_.path());
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(test_support::Snapshot(work_.path()), before);
  }
}

// With --content-addressed a patch lies under its own digest, as the files do: one source with
// patches to two releases keeps both, each served where its list says, and publishing the same
// release again gives the same patch at the same path.
TEST_F(PublishPatchTest, ContentAddressedPatchesOfOneSourceKeepApart) {
  const std::string site = "https://cdn.example.com/app/";
  const std::string from = PatchFileName("a.bin", kOld);
  const struct {
    const char* name;
    const char* version;
    std::string now;
    std::vector<std::string> more;
  } releases[] = {
      {"2.0 from 1.0", "2.0", kNew, {}},
      {"2.1 from 1.0, another target", "2.1", kOlder, {"--previous", "site/list-0.ini"}},
      {"2.0 again: the same patch", "2.0", kNew, {}},
  };
  WriteFile(old_ + "/a.bin", kOld);
  fs::create_directory(work_ / "site");
  std::map<std::string, std::string> made;  // each patch's path below the site: what it makes
  for (std::size_t i = 0; i < std::size(releases); ++i) {
    const auto& c = releases[i];
    SCOPED_TRACE(c.name);
    WriteFile(rel_ + "/a.bin", c.now);
    const std::string list = work_ / ("site/list-" + std::to_string(i) + ".ini");
    std::vector<std::string> args{
        "--version",    c.version, "--base-url", site, "--content-addressed",
        "--patch-from", "old",     "-o",         list};
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.push_back("rel");
    const auto r = Publish(args, work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto value = [&](const std::string& key) {
      return ReadIniString(test_support::TestIni(), list, "UPDATEFILE", key);
    };
    EXPECT_EQ(value("FILE1"), site + "files/" + Sha256Hex(c.now) + "/a.bin");
    const std::string url = value("PATCH1_1");
    ASSERT_TRUE(url.starts_with(site)) << url;
    const std::string path = url.substr(site.size());
    const std::string patch = ReadFile(work_ / ("site/" + path));
    EXPECT_EQ(path, "files/" + Sha256Hex(patch) + "/" + from);
    EXPECT_EQ(value("PATCHFROM1_1"), Sha256Hex(kOld));
    EXPECT_EQ(value("PATCHSIZE1_1"), std::to_string(patch.size()));
    EXPECT_EQ(value("PATCHSHA2561_1"), Sha256Hex(patch));
    EXPECT_NE(r.err.find("made " + path + ": "), std::string::npos) << r.err;
    if (!c.more.empty()) {  // with --previous: among the paths to upload
      EXPECT_NE(r.err.find("\n  " + path + "\n"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(rel_ + "/" + from));  // nothing of it in the release
    EXPECT_TRUE(made.emplace(path, c.now).first->second == c.now);
  }
  EXPECT_EQ(made.size(), 2u);
  // Each still makes its own release once both are published.
  for (const auto& [path, now] : made) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ZstdApplies(work_ / ("site/" + path), old_ + "/a.bin") == now);
  }
}

}  // namespace
