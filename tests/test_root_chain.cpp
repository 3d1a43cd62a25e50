// The root of trust that rotates: root/N.ini beside the list, each version signed by a threshold
// of the previous version's root keys and of its own, lists signed by a threshold of the newest
// version's keys, and the remembered PUBLISHED forgotten when the keys that raised it are no
// longer trusted. Keys and signatures made by the minisign program (under Wine by the tests'
// own keys, which sign as it does).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/VendorKey.h"
#include "trust/Minisign.h"

using test_support::kBadSignature;
using test_support::kExpiredList;
using test_support::kSuccess;
using test_support::PathExists;
using test_support::ReadFile;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TempDir;
using test_support::UpdateList;
using test_support::WriteFile;

namespace fs = std::filesystem;

namespace {

using test_support::DaysFromNow;
using test_support::VendorKey;

using Keys = std::vector<const VendorKey*>;

// The key id minisign shows for `key`, as the state file names it.
std::string IdOf(const VendorKey& key) {
  // EXPECT is used because the ASSERT macros need a function returning void. A key line that fails
  // to parse marks the test failed, and the function still returns a text.
  minisign::TPublicKey parsed;
  EXPECT_TRUE(minisign::ParsePublicKey(key.PublicKeyLine(), parsed).Ok());
  return minisign::KeyIdText(parsed.keyId);
}

// One signature file holding the signature of each of `keys`, one after another.
std::string SignedBy(const std::string& text, const Keys& keys) {
  // Order and repeats are kept as given: {&C(), &C()} yields two signatures by one key, which the
  // test of double signing relies on. No keys yield an empty file.
  std::string all;
  for (const VendorKey* key : keys) all += key->Sign(text);
  return all;
}

// What one root version says, filled by position: {1, expires, 2, {&B(), &C()}, 1, {&B()}} is
// version 1, whose lists need both B and C while its successor needs only B. The keys are borrowed
// from the suite and must outlive the plan.
struct RootPlan {
  int version;
  std::string expires;
  int threshold;
  Keys keys;
  int rootThreshold;
  Keys rootKeys;
};

// Nothing is checked here, so a plan may describe a root that the updater has to refuse. Both key
// lists are numbered from 1 on their own, so KEY1 and ROOTKEY1 may be the same key.
std::string RootText(const RootPlan& r) {
  std::string text = "[ROOT]\nVERSION=" + std::to_string(r.version) + "\nEXPIRES=" + r.expires +
                     "\nTHRESHOLD=" + std::to_string(r.threshold) + "\n";
  for (std::size_t i = 0; i < r.keys.size(); ++i)
    text += "KEY" + std::to_string(i + 1) + "=" + r.keys[i]->PublicKeyLine() + "\n";
  text += "ROOTTHRESHOLD=" + std::to_string(r.rootThreshold) + "\n";
  for (std::size_t i = 0; i < r.rootKeys.size(); ++i)
    text += "ROOTKEY" + std::to_string(i + 1) + "=" + r.rootKeys[i]->PublicKeyLine() + "\n";
  return text;
}

// Holds five keys for the whole suite, while each case rebuilds the installation and what the
// server offers. The members are public because the case lambdas work on a RootChainTest& from
// within a class derived from it, where protected members would be out of reach.
class RootChainTest : public RunTest {
 public:
  static void SetUpTestSuite() {
#ifndef _WIN32
    ASSERT_TRUE(test_support::HaveMinisign()) << "minisign is not installed (scripts/setup)";
#endif
    // The directory comes first, as every key is made in it.
    keyDir = std::make_unique<TempDir>();
    // The order is what A() to E() index by: "a" is keys[0] and "e" is keys[4]. A new name belongs
    // at the end.
    for (const char* name : {"a", "b", "c", "d", "e"})
      keys.push_back(std::make_unique<VendorKey>(*keyDir, name));
  }
  static void TearDownTestSuite() {
    // The keys go before the directory they were made in.
    keys.clear();
    keyDir.reset();
  }

  using RunTest::app;
  using RunTest::Click;
  using RunTest::Messages;

  // The reference is good only between SetUpTestSuite and TearDownTestSuite. Each key sits in its
  // own unique_ptr, so its address does not move when the vector grows, and plans can hold plain
  // pointers to it.
  static const VendorKey& A() {
    return *keys[0];
  }
  static const VendorKey& B() {
    return *keys[1];
  }
  static const VendorKey& C() {
    return *keys[2];
  }
  static const VendorKey& D() {
    return *keys[3];
  }
  static const VendorKey& E() {
    return *keys[4];
  }

  // The old copies installed, PUBLICKEY=A as version 0, no state, no root on the server.
  void StartClean() {
    RunTest::StartClean();
    // Whatever the case before left in the installation goes: state, stored or shipped root, list
    // and files. Anything a case puts into this directory must therefore be written after
    // StartClean.
    for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
    // The old content must differ from kNew, or Installed() could not tell an update from a
    // refusal.
    WriteFile(app / "a.bin", "old a\n");
    Server().file("/rel/a.bin", kNew);
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/rel/list.ini") +
                                      "\nPUBLICKEY=" + A().PublicKeyLine() +
                                      "\n[INFO]\nVERSION=1.0\n");
  }
  std::string List(const std::string& published) const {
    // 2.0 is above the VERSION=1.0 that StartClean writes to Config.ini, so there is an update to
    // take.
    UpdateList list("2.0");
    list.Info("PUBLISHED", published);
    // The size comes from a std::string because sizeof(kNew) would count the closing NUL too: 22
    // instead of the 21 bytes served.
    list.File(Server().url("/rel/a.bin"))
        .Key("SIZE", std::to_string(std::string(kNew).size()))
        .Key("SHA256", Sha256Hex(kNew));
    return list.Text();
  }
  void ServeList(const std::string& published, const Keys& signers) const {
    // The text is built once, so the bytes served are the bytes signed.
    const std::string list = List(published);
    Server().file("/rel/list.ini", list);
    Server().file("/rel/list.ini.minisig", SignedBy(list, signers));
  }
  void ServeRoot(const RootPlan& plan, const Keys& signers, int at = 0) const {
    // `at` parts the file's number from the VERSION inside it: a plan of version 2 with `at` 1
    // lands in root/1.ini. The default 0 takes the plan's own version.
    ServeRootText(at ? at : plan.version, RootText(plan), signers);
  }
  void ServeRootText(int at, const std::string& text, const Keys& signers) const {
    const std::string path = "/rel/root/" + std::to_string(at) + ".ini";
    // The text goes out as given, so a case can sign something that is no root document at all.
    Server().file(path, text);
    Server().file(path + ".minisig", SignedBy(text, signers));
  }
  void SetState(const std::string& text) const {
    WriteFile(app / kStateFileName, text);
  }
  // The state's date, "" without a state file.
  std::string StateDate() const {
    if (!PathExists(app / kStateFileName)) return "";
    const std::string text = ReadFile(app / kStateFileName);
    // A date such as 2027-12-01T00:00:00Z has 20 characters. The first '=' is the one taken, so
    // PUBLISHED has to be the first entry of the state file, ahead of SIGNEDBY.
    return text.substr(text.find('=') + 1, 20);
  }
  // The VERSION of the stored root, 0 without one.
  int StoredRoot() const {
    if (!PathExists(app / kRootFileName)) return 0;
    const std::string text = ReadFile(app / kRootFileName);
    // The 8 skips "VERSION=", and stoi stops at the end of the line.
    return std::stoi(text.substr(text.find("VERSION=") + 8));
  }
  bool Installed() const {
    return ReadFile(app / "a.bin") == kNew;
  }

  static constexpr char kNew[] = "new a of release 2.0\n";
  static inline std::unique_ptr<TempDir> keyDir;
  static inline std::vector<std::unique_ptr<VendorKey>> keys;
};

// One arrangement and all that must hold after one run. `state` is a std::string rather than a
// literal because some cases expect a date computed when the test runs.
struct ChainCase {
  const char* name;
  std::function<void(RootChainTest&)> arrange;  // after StartClean
  const char* message;
  int storedRoot;     // the stored root's version afterwards
  std::string state;  // the state's date afterwards: "" none, "published" the list's
};

// Each case starts from a fresh installation that trusts A alone, arranges roots, list and state,
// runs the updater once and then checks message, file, stored root and state. A refused chain must
// leave no stored root, while a refused list under a good root leaves that root stored.
TEST_F(RootChainTest, EachVersionNeedsItsPredecessorsAndItsOwnKeys) {
  // Computed once, so the list served and the state expected afterwards carry the same date to the
  // second.
  const std::string published = DaysFromNow(-1);
  const std::string expires = DaysFromNow(365);
  // Ten years ahead: as long as this date is remembered, a list dated `published` counts as older
  // and is refused.
  const std::string forged = DaysFromNow(3650);
  const ChainCase cases[] = {
      {"no root on the server: PUBLICKEY alone, as before",
       [&](RootChainTest& t) { t.ServeList(published, {&A()}); }, kSuccess, 0, "published"},
      {"a chain of 3 rotations taken",
       [&](RootChainTest& t) {
         // A stands for version 0 and must sign version 1 together with B, version 1's own root
         // key. Each further step hands over in the same way.
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeRoot({2, expires, 1, {&C()}, 1, {&C()}}, {&B(), &C()});
         // C alone meets version 2's root threshold of 1, but version 3 asks for two of its own
         // root keys, so D and E must both sign.
         t.ServeRoot({3, expires, 2, {&D(), &E()}, 2, {&D(), &E()}}, {&C(), &D(), &E()});
         t.ServeList(published, {&E(), &D()});
       },
       kSuccess, 3, "published"},
      {"a version signed by too few of the old root keys refused",
       [&](RootChainTest& t) {
         // Version 1 is in order: A signs for version 0, and B and C meet its own threshold of 2.
         // Version 2 then carries only B of those two. No root is stored, so even the good version
         // 1 is not kept when the chain breaks behind it.
         t.ServeRoot({1, expires, 1, {&B()}, 2, {&B(), &C()}}, {&A(), &B(), &C()});
         t.ServeRoot({2, expires, 1, {&D()}, 1, {&D()}}, {&B(), &D()});
         t.ServeList(published, {&D()});
       },
       kBadSignature, 0, ""},
      {"a version signed by the old root keys only, not its own, refused",
       [&](RootChainTest& t) {
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A()});
         t.ServeList(published, {&B()});
       },
       kBadSignature, 0, ""},
      {"a version signed by its own keys only refused",
       [&](RootChainTest& t) {
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&B()});
         t.ServeList(published, {&B()});
       },
       kBadSignature, 0, ""},
      {"a version that goes back refused",
       [&](RootChainTest& t) {
         // Both files are properly signed for their place in the chain. Only the VERSION=1 inside
         // root/2.ini is wrong, so the number itself must be checked.
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeRoot({1, expires, 1, {&C()}, 1, {&C()}}, {&B(), &C()}, 2);
         t.ServeList(published, {&C()});
       },
       kBadSignature, 0, ""},
      {"a version that skips one refused",
       [&](RootChainTest& t) {
         // A and B both sign, yet root/1.ini says VERSION=2 where 1 is due.
         t.ServeRoot({2, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()}, 1);
         t.ServeList(published, {&B()});
       },
       kBadSignature, 0, ""},
      {"an expired newest root refused",
       [&](RootChainTest& t) {
         // The signatures are good and no version follows, so the date alone decides.
         t.ServeRoot({1, DaysFromNow(-1), 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&B()});
       },
       kBadSignature, 0, ""},
      {"an expired root on the way to a current one taken",
       [&](RootChainTest& t) {
         // Expiry counts for the last version of the chain only: version 1 ended yesterday but
         // still vouches for version 2. An installation that was off for long can catch up this
         // way.
         t.ServeRoot({1, DaysFromNow(-1), 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeRoot({2, expires, 1, {&C()}, 1, {&C()}}, {&B(), &C()});
         t.ServeList(published, {&C()});
       },
       kSuccess, 2, "published"},
      {"a root that is not a root document refused",
       [&](RootChainTest& t) {
         // A has signed both this text and the list, so the refusal can only come from the root's
         // missing entries. A broken root must not make the updater fall back to PUBLICKEY.
         t.ServeRootText(1, "[ROOT]\nVERSION=1\n", {&A()});
         t.ServeList(published, {&A()});
       },
       kBadSignature, 0, ""},
      {"a root whose file answers 500 refused",
       [&](RootChainTest& t) {
         // An absent root ends the chain, but a server error does not: the list signed by A would
         // be taken if the 500 were read as "no root".
         Server().on("GET", "/rel/root/1.ini",
                     test_support::Response{.status = 500, .reason = "Internal Server Error"});
         t.ServeList(published, {&A()});
       },
       kBadSignature, 0, ""},
      {"a root without its signature refused",
       [&](RootChainTest& t) {
         Server().file("/rel/root/1.ini", RootText({1, expires, 1, {&B()}, 1, {&B()}}));
         t.ServeList(published, {&B()});
       },
       kBadSignature, 0, ""},
      {"a root shipped beside Config.ini: PUBLICKEY's key alone no longer signs lists",
       [&](RootChainTest& t) {
         WriteFile(t.app / "UpdaterRoot.ini", RootText({1, expires, 2, {&B(), &C()}, 1, {&B()}}));
         t.ServeList(published, {&A()});
       },
       kBadSignature, 0, ""},
      {"a root shipped beside Config.ini: a list signed by its threshold taken",
       [&](RootChainTest& t) {
         // The shipped file says VERSION=1 and yet 0 is expected: StoredRoot() reads
         // kRootFileName, and a run that finds no newer version stores nothing there.
         WriteFile(t.app / "UpdaterRoot.ini", RootText({1, expires, 2, {&B(), &C()}, 1, {&B()}}));
         t.ServeList(published, {&C(), &B()});
       },
       kSuccess, 0, "published"},
      {"a root shipped beside Config.ini: the chain goes on from its version",
       [&](RootChainTest& t) {
         WriteFile(t.app / "UpdaterRoot.ini", RootText({1, expires, 1, {&B()}, 1, {&B()}}));
         // A decoy: a valid successor to PUBLICKEY that would lead to E. The shipped root is
         // already version 1, so the run goes on with root/2.ini and ends at D.
         t.ServeRoot({1, expires, 1, {&E()}, 1, {&E()}}, {&A(), &E()});
         t.ServeRoot({2, expires, 1, {&D()}, 1, {&D()}}, {&B(), &D()});
         t.ServeList(published, {&D()});
       },
       kSuccess, 2, "published"},
      {"a shipped root that is not a root document refused",
       [&](RootChainTest& t) {
         WriteFile(t.app / "UpdaterRoot.ini", "[ROOT]\nVERSION=1\n");
         t.ServeList(published, {&A()});
       },
       kBadSignature, 0, ""},
      {"a list signed by k-1 keys refused",
       [&](RootChainTest& t) {
         // Two of B, C and D must sign a list, and C alone is one short. The root is good by
         // itself, so version 1 stays stored although the list is refused.
         t.ServeRoot({1, expires, 2, {&B(), &C(), &D()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&C()});
       },
       kBadSignature, 1, ""},
      {"a list signed by k keys taken",
       [&](RootChainTest& t) {
         t.ServeRoot({1, expires, 2, {&B(), &C(), &D()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&D(), &B()});
       },
       kSuccess, 1, "published"},
      {"one key signing twice counted once",
       [&](RootChainTest& t) {
         // Two signatures, but one distinct key against a threshold of 2.
         t.ServeRoot({1, expires, 2, {&B(), &C(), &D()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&C(), &C()});
       },
       kBadSignature, 1, ""},
      {"a key that is not trusted counts for nothing beside a trusted one",
       [&](RootChainTest& t) {
         // C counts and E is not among the keys, which makes one of the two needed. The stranger's
         // signature neither helps nor does harm.
         t.ServeRoot({1, expires, 2, {&B(), &C()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&C(), &E()});
       },
       kBadSignature, 1, ""},
      {"the revoked key's list refused after the rotation",
       [&](RootChainTest& t) {
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&A()});
       },
       kBadSignature, 1, ""},
      {"a forged future forgotten after the rotation",
       [&, forged](RootChainTest& t) {
         // The date was raised by A, which version 1 no longer lists, so it is dropped and
         // yesterday's list becomes acceptable again.
         t.SetState("PUBLISHED=" + forged + "\nSIGNEDBY=" + IdOf(A()) + "\n");
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&B()});
       },
       kSuccess, 1, "published"},
      {"a forged future of a state that names no key forgotten after the rotation",
       [&, forged](RootChainTest& t) {
         // Without SIGNEDBY nothing ties the date to a key that is still trusted, so it is dropped
         // like one of a revoked key.
         t.SetState("PUBLISHED=" + forged + "\n");
         t.ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&B()});
       },
       kSuccess, 1, "published"},
      {"a date raised by a key still trusted kept through the rotation",
       [&, forged](RootChainTest& t) {
         // B raised the date and is still a list key in version 1, so the date stands. C's list
         // has a valid signature and is refused for its age alone, hence kExpiredList and not
         // kBadSignature.
         t.SetState("PUBLISHED=" + forged + "\nSIGNEDBY=" + IdOf(B()) + "\n");
         t.ServeRoot({1, expires, 1, {&B(), &C()}, 1, {&B()}}, {&A(), &B()});
         t.ServeList(published, {&C()});
       },
       kExpiredList, 1, forged},
      {"a forged future holds while no rotation comes",
       [&, forged](RootChainTest& t) {
         // A raised the date and is still the trusted key, so nothing lifts it.
         t.SetState("PUBLISHED=" + forged + "\nSIGNEDBY=" + IdOf(A()) + "\n");
         t.ServeList(published, {&A()});
       },
       kExpiredList, 0, forged},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    c.arrange(*this);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(Installed(), std::string(c.message) == kSuccess);
    EXPECT_EQ(StoredRoot(), c.storedRoot);
    // "published" is a marker for the list's own date; "" and `forged` are compared as they stand.
    EXPECT_EQ(StateDate(), c.state == "published" ? published : c.state);
    if (std::string(c.message) != kSuccess) {
      EXPECT_FALSE(PathExists(app / "list.ini")) << "a refused list was kept";
    }
  }
}

// A stored root is where the next run starts: the chain never goes back to PUBLICKEY, nor to
// an older version the server still holds.
TEST_F(RootChainTest, TheChainNeverGoesBack) {
  const std::string published = DaysFromNow(-1);
  const std::string expires = DaysFromNow(365);
  StartClean();
  ServeRoot({1, expires, 1, {&B()}, 1, {&B()}}, {&A(), &B()});
  ServeList(published, {&B()});
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  ASSERT_EQ(StoredRoot(), 1);
  // The bytes a real run stored are put back in each case below, as StartClean empties the
  // installation.
  const std::string stored = ReadFile(app / kRootFileName);
  const struct {
    const char* name;
    std::function<void(RootChainTest&)> arrange;
    const char* message;
  } cases[] = {
      {"the server no longer holds the root: the stored one still rules",
       [&](RootChainTest& t) { t.ServeList(published, {&A()}); }, kBadSignature},
      {"the server holds only version 1: version 2 is asked for",
       [&](RootChainTest& t) {
         // A trap: signed by A and naming A, this version 1 would be valid for anyone starting
         // from PUBLICKEY and would hand trust back to A. The stored version 1 must keep it from
         // even being fetched.
         t.ServeRoot({1, expires, 1, {&A()}, 1, {&A()}}, {&A()});
         t.ServeList(published, {&B()});
       },
       kSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    WriteFile(app / kRootFileName, stored);
    c.arrange(*this);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    // With version 1 stored, the first root asked for is 2. It is absent, so the chain ends there
    // and the stored file must stay the same byte for byte.
    EXPECT_EQ(Server().count("GET", "/rel/root/1.ini"), 0);
    EXPECT_EQ(Server().count("GET", "/rel/root/2.ini"), 1);
    EXPECT_EQ(ReadFile(app / kRootFileName), stored);
  }
}

// The roots are asked for after the list's signature and before any file; without PUBLICKEY
// never.
TEST_F(RootChainTest, TheRootsAreAskedForAfterTheListsSignatureAndOnlyWhenSigned) {
  const std::string published = DaysFromNow(-1);
  StartClean();
  ServeRoot({1, DaysFromNow(365), 1, {&B()}, 1, {&B()}}, {&A(), &B()});
  ServeList(published, {&B()});
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  // The order is part of the contract. root/2.ini is asked for because version 1 was found; it is
  // absent, so no signature is fetched for it and the chain ends.
  EXPECT_EQ(Server().requestLines(),
            (std::vector<std::string>{"HEAD /rel/list.ini", "GET /rel/list.ini",
                                      "GET /rel/list.ini.minisig", "GET /rel/root/1.ini",
                                      "GET /rel/root/1.ini.minisig", "GET /rel/root/2.ini",
                                      "HEAD /rel/a.bin", "GET /rel/a.bin"}));

  StartClean();
  // Replaces the Config.ini of StartClean by one without PUBLICKEY. The list is then served
  // without a signature, and neither that nor a root may be asked for.
  WriteFile(app / "Config.ini",
            "[UPDATE]\nLISTADDRESS=" + Server().url("/rel/list.ini") + "\n[INFO]\nVERSION=1.0\n");
  Server().file("/rel/list.ini", List(published));
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(Server().requestLines(),
            (std::vector<std::string>{"HEAD /rel/list.ini", "GET /rel/list.ini", "HEAD /rel/a.bin",
                                      "GET /rel/a.bin"}));
  EXPECT_FALSE(PathExists(app / kRootFileName));
}

// A list dated later than the clock and its tolerance allow is refused and leaves the state as
// it was; CLOCKSKEWHOURS in Updater.ini moves the tolerance.
TEST_F(RootChainTest, AListDatedPastTheSkewIsRefusedWithoutRaisingTheState) {
  // Older than the list of every case, so the remembered date never causes the refusal, and a
  // state raised by mistake would show.
  const std::string seen = DaysFromNow(-10);
  const struct {
    const char* name;
    // Fractions are allowed: 2.0 / 24 is two hours.
    double publishedInDays;
    const char* skewHours;  // Updater.ini's CLOCKSKEWHOURS; nullptr for none
    bool taken;
  } cases[] = {
      {"two days ahead, the default day of tolerance", 2, nullptr, false},
      {"half a day ahead, within the default", 0.5, nullptr, true},
      {"two days ahead, 72 hours of tolerance", 2, "72", true},
      {"two hours ahead, no tolerance", 2.0 / 24, "0", false},
      {"two days ahead, a tolerance that is no number", 2, "lots", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    // For nullptr no settings file is written at all, which leaves the default tolerance in force.
    // The "lots" case must end like the default one, with two days refused.
    if (c.skewHours)
      WriteFile(app / kSettingsFileName,
                std::string("[UPDATE]\nCLOCKSKEWHOURS=") + c.skewHours + "\n");
    SetState("PUBLISHED=" + seen + "\n");
    const std::string published = DaysFromNow(c.publishedInDays);
    ServeList(published, {&A()});
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{c.taken ? kSuccess : kExpiredList});
    EXPECT_EQ(Installed(), c.taken);
    EXPECT_EQ(StateDate(), c.taken ? published : seen);
  }
}

}  // namespace
