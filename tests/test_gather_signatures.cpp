// Signatures made apart: each key holder signs the same file with the real minisign, and
// updater-publish --gather-signatures combines them into one signature file, checking each
// first; --root-next writes the next root version for them to sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/ListDate.h"
#include "support/MinisignCliKey.h"
#include "support/MinisignSigner.h"
#include "support/PublishTool.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/VendorSite.h"
#include "trust/Minisign.h"
#include "trust/RootDocument.h"

namespace {

namespace fs = std::filesystem;
using test_support::MinisignCliKey;
using test_support::Publish;
using test_support::ReadFile;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// The key id minisign shows for a key line.
std::string KeyId(const std::string& keyLine) {
  // ParsePublicKey is checked with EXPECT because ASSERT needs a function returning void. A bad
  // key line is reported, and the function still returns an id text.
  minisign::TPublicKey key;
  EXPECT_TRUE(minisign::ParsePublicKey(keyLine, key).Ok()) << keyLine;
  return minisign::KeyIdText(key.keyId);
}

// Three holders, each with a key of their own; signatures land in the shared directory as
// each holder sends theirs.
class GatherTest : public testing::Test {
 protected:
  // GTEST_SKIP here keeps the test body from running at all, in the tests of the derived fixture
  // too. The two files differ in VERSION, so a signature made for one cannot verify the other.
  void SetUp() override {
    if (!test_support::HaveMinisign()) GTEST_SKIP() << "no minisign";
    WriteFile(dir / "list.ini", "[INFO]\nVERSION=2.0\n");
    WriteFile(dir / "other.ini", "[INFO]\nVERSION=2.1\n");
  }
  // What `holder` sends back: `file` signed with their key, as "minisign -S ... -x".
  std::string SignedBy(const std::string& name, const std::string& file, const std::string& sig) {
    // File names are relative because minisign runs with the temporary directory as its working
    // directory. Returning sig lets a caller sign and keep the argument for Publish in one step.
    const auto r =
        test_support::Minisign({"-S", "-s", name + ".sec", "-m", file, "-x", sig}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return sig;
  }
  // Gives the path of the public key file, while PublicKeyLine() gives the key as text. The tests
  // mix both, since --key has to accept either form.
  std::string Pub(const std::string& name) const { return dir / (name + ".pub"); }

  // Must stay declared before the keys: members are constructed in order of declaration, and each
  // key is made inside this directory.
  TempDir dir;
  MinisignCliKey k1{dir, "k1"};
  MinisignCliKey k2{dir, "k2"};
  MinisignCliKey k3{dir, "k3"};
};

// Covers the successful path: the output is the signature files joined in the order given, whether
// or not keys are there to check them against.
TEST_F(GatherTest, TheSignaturesOfHoldersWhoSignedApartVerifyOneAfterAnother) {
  const std::string a = SignedBy("k1", "list.ini", "a.minisig");
  const std::string b = SignedBy("k2", "list.ini", "b.minisig");
  // The second case lists k3, which signed nothing, and puts the keys in another order than the
  // signatures. An unused key is therefore no error, and keys are matched by id, not by position.
  const struct {
    const char* label;
    std::vector<std::string> keys;
    const char* says;
  } cases[] = {
      {"checked against their keys", {Pub("k1"), k2.PublicKeyLine()}, "each verified"},
      {"checked against more keys than signed", {Pub("k3"), Pub("k2"), Pub("k1")}, "each verified"},
      {"without keys: combined, not checked", {}, "not checked against the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this the file left by the previous case could satisfy the comparisons below even if
    // this run wrote nothing.
    fs::remove(dir / "list.ini.minisig");
    std::vector<std::string> args = {"--gather-signatures", "list.ini", "list.ini.minisig", a, b};
    for (const std::string& key : c.keys) args.insert(args.end(), {"--key", key});
    const auto r = Publish(args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The ids must appear in the order of the signature files, a then b, joined by one space, even
    // where the keys were given as k3, k2, k1.
    EXPECT_NE(r.err.find(KeyId(k1.PublicKeyLine()) + " " + KeyId(k2.PublicKeyLine())),
              std::string::npos)
        << r.err;
    const std::string combined = ReadFile(dir / "list.ini.minisig");
    EXPECT_EQ(combined, ReadFile(dir / a) + ReadFile(dir / b));
    // Each four lines are a signature minisign itself verifies against its holder's key.
    const std::size_t split = ReadFile(dir / a).size();
    // The combined text is a followed by b, so cutting it at the size of a leaves b alone. It gets
    // a file of its own so that minisign can check it against k2.
    WriteFile(dir / "second.minisig", combined.substr(split));
    const auto v = test_support::Minisign(
        {"-V", "-p", "k2.pub", "-m", "list.ini", "-x", "second.minisig"}, dir.path());
    EXPECT_EQ(v.exitCode, 0) << v.err;
  }
}

// Each case breaks one rule and expects exit code 1, a message naming the file or key at fault,
// and an unchanged directory.
TEST_F(GatherTest, ASignatureThatFailsOrAKeyThatSignedTwiceWritesNothingAndIsNamed) {
  const std::string a = SignedBy("k1", "list.ini", "a.minisig");
  const std::string again = SignedBy("k1", "list.ini", "again.minisig");  // a later one
  const std::string b = SignedBy("k2", "list.ini", "b.minisig");
  // A sound signature by k2, but of other.ini. Offered for list.ini it carries a known key id and
  // still fails, which sets it apart from the case of a key not given.
  const std::string stale = SignedBy("k2", "other.ini", "stale.minisig");
  const std::string c3 = SignedBy("k3", "list.ini", "c.minisig");
  // Sixty characters cannot hold a whole signature: the base64 line for its 74 bytes alone takes
  // 100.
  WriteFile(dir / "cut.minisig", ReadFile(dir / b).substr(0, 60));
  // Holds signatures of k1 and k3, so passing a.minisig beside it brings in k1 a second time.
  // Repeated keys must be found across single signatures, not just across files.
  WriteFile(dir / "two.minisig", ReadFile(dir / a) + ReadFile(dir / c3));
  const std::string k1Pub = Pub("k1");
  const std::string k2Pub = Pub("k2");
  // The first two cases pass no --key, so a repeated key is refused even when nothing is verified.
  // Their messages name the later argument first: for a, b, again it is "again.minisig and
  // a.minisig".
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> said;
  } cases[] = {
      {"one key twice",
       {a, b, again},
       {"again.minisig and a.minisig", KeyId(k1.PublicKeyLine()), "counts once"}},
      {"one key twice, once inside a combined file",
       {"two.minisig", a},
       {"a.minisig and two.minisig", "counts once"}},
      {"a signature of another file",
       {a, stale, "--key", k1Pub, "--key", k2Pub},
       {"stale.minisig", KeyId(k2.PublicKeyLine()), "does not verify list.ini"}},
      {"a key that was not given",
       {a, c3, "--key", k1Pub, "--key", k2Pub},
       {"c.minisig", KeyId(k3.PublicKeyLine()), "none of the keys given"}},
      {"a signature cut short",
       {a, "cut.minisig"},
       {"cut.minisig", "each minisign signature is four lines"}},
      {"a file that is not a key",
       {a, "--key", "list.ini"},
       {"--key list.ini is neither a minisign public key"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken inside the loop so that each case is compared with its own starting state. An output
    // file or a leftover temporary one would show up as a difference.
    const auto before = Snapshot(dir.path());
    std::vector<std::string> args = {"--gather-signatures", "list.ini", "list.ini.minisig"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Publish(args, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    for (const std::string& part : c.said)
      EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    EXPECT_NE(r.err.find("Nothing was written."), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

TEST_F(GatherTest, ACommandLineItCannotUseSaysWhyInOneLine) {
  // In order: no signature file, --key without its value, an option that belongs to the other
  // command, then --root-next without a key, without a threshold, with threshold 0, without an
  // expiry and without its directory.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--gather-signatures", "list.ini", "out.minisig"},
           {"--gather-signatures", "list.ini", "out.minisig", "a.minisig", "--key"},
           {"--gather-signatures", "list.ini", "out.minisig", "a.minisig", "--threshold", "2"},
           {"--root-next", "root", "--threshold", "1", "--expires", "30"},
           {"--root-next", "root", "--key", "k1.pub", "--expires", "30"},
           {"--root-next", "root", "--key", "k1.pub", "--threshold", "0", "--expires", "30"},
           {"--root-next", "root", "--key", "k1.pub", "--threshold", "1"},
           {"--root-next", "--key", "k1.pub", "--threshold", "1", "--expires", "30"},
       }) {
    SCOPED_TRACE(args.back());
    const auto r = Publish(args, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    // Exactly one newline, together with the ending checked next, means the whole message is a
    // single line closing with the pointer to the help.
    EXPECT_EQ(std::ranges::count(r.err, '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.ends_with("; see updater-publish --help\n")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "root"));
    EXPECT_FALSE(fs::exists(dir / "out.minisig"));
  }
}

class RootNextTest : public GatherTest {
 protected:
  std::string Value(const std::string& file, const std::string& key) const {
    // The / binds tighter than the +, so the file name is appended to the text "…/root/" and the
    // trailing slash is needed. A key that is missing reads as an empty string, which the cases
    // use to show that no further KEY was written.
    return ReadIniString(test_support::TestIni(), dir / "root/" + file, "ROOT", key);
  }
};

// The cases run in order on one directory: the second becomes 2.ini only because the first left
// 1.ini there. The first gives no --root-key, so its list keys and threshold of 2 serve as root
// keys and ROOTTHRESHOLD too.
TEST_F(RootNextTest, EachVersionFollowsTheNewestAndNamesItsKeysAndThresholds) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* file;
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {"the first after PUBLICKEY: two list keys, two root keys",
       {"--key", Pub("k2"), "--key", k3.PublicKeyLine(), "--threshold", "2", "--expires", "365"},
       "1.ini",
       {{"VERSION", "1"},
        {"THRESHOLD", "2"},
        {"KEY1", k2.PublicKeyLine()},
        {"KEY2", k3.PublicKeyLine()},
        {"KEY3", ""},
        {"ROOTTHRESHOLD", "2"},
        {"ROOTKEY1", k2.PublicKeyLine()},
        {"ROOTKEY2", k3.PublicKeyLine()},
        {"ROOTKEY3", ""}}},
      {"the second: root keys of their own",
       {"--key", Pub("k3"), "--threshold", "1", "--root-key", Pub("k1"), "--root-key", Pub("k2"),
        "--root-threshold", "1", "--expires", "30"},
       "2.ini",
       {{"VERSION", "2"},
        {"THRESHOLD", "1"},
        {"KEY1", k3.PublicKeyLine()},
        {"KEY2", ""},
        {"ROOTTHRESHOLD", "1"},
        {"ROOTKEY1", k1.PublicKeyLine()},
        {"ROOTKEY2", k2.PublicKeyLine()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"--root-next", "root"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Publish(args, dir.path());
    // ASSERT ends the test here, since the next case would get the wrong version number if this
    // one had failed.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("--gather-signatures"), std::string::npos) << r.err;
    for (const auto& [key, value] : c.values) EXPECT_EQ(Value(c.file, key), value) << key;
    // Checks just that the date can be parsed, not which day it is, because that depends on when
    // the test runs.
    const auto expires = ParseListDate(Value(c.file, "EXPIRES"));
    ASSERT_TRUE(expires) << Value(c.file, "EXPIRES");
  }
  EXPECT_EQ(test_support::SiteFiles(dir / "root"), (std::set<std::string>{"1.ini", "2.ini"}));
}

TEST_F(RootNextTest, AThresholdItsKeysCannotReachOrARepeatedKeyWritesNothing) {
  fs::create_directories(dir / "root");
  // With version 1 in place the next one would be 2, the number the later messages name.
  WriteFile(dir / "root/" + "1.ini", "[ROOT]\nVERSION=1\n");
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {"two of one key",
       {"--key", Pub("k1"), "--threshold", "2"},
       "cannot be reached by 1 keys of --key"},
      {"one key twice",
       {"--key", Pub("k1"), "--key", k1.PublicKeyLine(), "--threshold", "2"},
       "is given twice: a key counts once"},
      {"root threshold above its keys",
       {"--key", Pub("k1"), "--key", Pub("k2"), "--threshold", "1", "--root-key", Pub("k3"),
        "--root-threshold", "2"},
       "cannot be reached by 1 keys of --root-key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto before = Snapshot(dir.path());
    // The expiry is valid in every case, so a refusal comes from the keys or the threshold.
    std::vector<std::string> args = {"--root-next", "root", "--expires", "30"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Publish(args, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
  // More keys than installations read in a root version: a key line each of its own id.
  std::vector<std::string> many = {"--root-next", "root", "--expires", "30", "--threshold", "1"};
  // The bound is inclusive, which makes one key more than the limit: 65 where 64 are allowed. The
  // counter is a single byte, so the limit has to stay below 255 for the loop to end.
  for (std::uint8_t n = 0; n <= kMaxRootKeys; ++n) {
    // A minisign public key is 42 bytes: "Ed", eight bytes of key id and 32 of key. With n as the
    // first id byte no two ids are equal, so the refusal is about the number of keys and not a
    // repeated one.
    test_support::Bytes key = {'E', 'd', n, 1, 2, 3, 4, 5, 6, 7};
    key.resize(42, n);
    many.insert(many.end(), {"--key", test_support::EncodeBase64(key)});
  }
  const auto before = Snapshot(dir.path());
  const auto tooMany = Publish(many, dir.path());
  EXPECT_EQ(tooMany.exitCode, 1);
  EXPECT_NE(tooMany.err.find("root version 2 cannot be written: root document: more than 64 KEYs"),
            std::string::npos)
      << tooMany.err;
  EXPECT_EQ(Snapshot(dir.path()), before);
  // The file name says 2 but the content says 7. The tool must stop at this contradiction instead
  // of numbering the next version from either.
  WriteFile(dir / "root/" + "2.ini", "[ROOT]\nVERSION=7\n");
  const auto r =
      Publish({"--root-next", "root", "--key", Pub("k1"), "--threshold", "1", "--expires", "30"},
              dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("names [ROOT] VERSION \"7\", not 2"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "root/" + "3.ini"));
}

TEST_F(RootNextTest, TheSignaturesGatheredForARootVersionAreCountedAgainstBothThresholds) {
  // Version 1 gets root keys k1 and k2 with threshold 2, and version 2 below gets k3 with
  // threshold 1. As no key is shared, each signature counts toward exactly one of the two.
  ASSERT_EQ(Publish({"--root-next", "root", "--key", Pub("k1"), "--key", Pub("k2"), "--threshold",
                     "2", "--expires", "365"},
                    dir.path())
                .exitCode,
            0);
  ASSERT_EQ(
      Publish({"--root-next", "root", "--key", Pub("k3"), "--threshold", "1", "--expires", "365"},
              dir.path())
          .exitCode,
      0);
  const std::string own = "of the 1 signatures it needs of the ROOTKEYs of root/2.ini itself";
  const std::string before = "of the 2 signatures it needs of the ROOTKEYs of root/1.ini";
  const std::string shortOf = ": too few, installations refuse it";
  // A part ending in a newline right after the file name proves that no shortfall was reported.
  // With k1 and k3, version 2 has its 1 of 1, while version 1 has 1 of 2 and is reported as too
  // few.
  const struct {
    const char* label;
    std::vector<std::string> holders;
    std::vector<std::string> said;
  } cases[] = {
      {"by all three", {"k1", "k2", "k3"}, {"1 " + own + "\n", "2 " + before + "\n"}},
      {"one short of version 1's", {"k1", "k3"}, {"1 " + own + "\n", "1 " + before + shortOf}},
      {"none of its own", {"k1", "k2"}, {"0 " + own + shortOf, "2 " + before + "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"--gather-signatures", "root/2.ini", "root/2.ini.minisig"};
    for (const std::string& holder : c.holders)
      args.push_back(SignedBy(holder, "root/2.ini", holder + "-2.minisig"));
    const auto r = Publish(args, dir.path());
    // Too few signatures are reported but are no failure: the exit code is 0 in all three cases.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& part : c.said)
      EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
  }
}

}  // namespace

namespace {

// Uses no fixture, so it also runs where minisign is not installed. Help is expected on standard
// output with exit code 0, unlike the messages above, which are read from the error output.
TEST(PublishHelpTest, NamesTheCommandsForKeysHeldApartAndTheirOptions) {
  test_support::TempDir dir;
  const auto r = Publish({"--help"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--content-addressed", "--gather-signatures", "--key", "--root-next",
                             "--threshold", "--root-key", "--root-threshold"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
