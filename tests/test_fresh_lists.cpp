// Attacks on a signed update, played by the loopback server against the window, with keys and
// signatures made by the minisign program: whatever the server sends, only the newest list the
// vendor signed, still before its EXPIRES, installs, and only the files it names.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "support/RunFixture.h"
#ifndef _WIN32
#include "support/RunProgram.h"
#endif
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/VendorKey.h"

using test_support::kBadSignature;
using test_support::kExpiredList;
using test_support::kSuccess;
using test_support::PathExists;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TempDir;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;

namespace fs = std::filesystem;

namespace {

using test_support::DaysFromNow;
using test_support::VendorKey;

// A file of the release, served as /rel/<name>. The list's SIZE and SHA256 are worked out from
// `content`.
struct ReleaseFile {
  std::string name;
  std::string content;
};

// Each case starts with StartClean, arranges what the server sends, clicks once and then looks at
// messages, files, requests and the state file. The three key pairs are made once and shared by
// the whole suite. A list is built with List and handed to Serve, which signs exactly the text it
// serves; a case that wants a mismatch replaces one of the two afterwards.
class FreshListTest : public RunTest {
 public:
  static void SetUpTestSuite() {
#ifndef _WIN32
    ASSERT_TRUE(test_support::HaveMinisign()) << "minisign is not installed (scripts/setup)";
#endif
    // The directory is made before the keys that are created in it, and TearDownTestSuite releases
    // them in the opposite order.
    keyDir = std::make_unique<TempDir>();
    vendor = std::make_unique<VendorKey>(*keyDir, "old");
    next = std::make_unique<VendorKey>(*keyDir, "new");
    stranger = std::make_unique<VendorKey>(*keyDir, "third");
  }
  static void TearDownTestSuite() {
    stranger.reset();
    next.reset();
    vendor.reset();
    keyDir.reset();
  }

  // The cases of a table work on these.
  using RunTest::app;
  using RunTest::Click;
  using RunTest::Messages;

  void SetUp() override {
    RunTest::SetUp();
    answerYes = false;  // a question ends the run: nothing after it goes in either
  }

  // A fresh case: the old copies installed, nothing else in the directory, no state.
  void StartClean() {
    // The base class resets first. The directory is then emptied, state file included, before the
    // old copies and Config.ini are written, so a case that needs a state must set it after this
    // call.
    RunTest::StartClean();
    for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
    for (const ReleaseFile& f : release) WriteFile(app / f.name, "old " + f.name + "\n");
    for (const ReleaseFile& f : release) Server().file("/rel/" + f.name, f.content);
    SetKeys(vendor->PublicKeyLine());
  }

  // The release's list at `version`, with the given [INFO] dates (empty: none).
  std::string List(const std::string& version, const std::string& published,
                   const std::string& expires = {},
                   const std::vector<ReleaseFile>* files = nullptr) const {
    // With `files` the list names those entries and carries their sizes and hashes; a null pointer
    // means the release. The dates are passed on as they are, so a case can hand in a malformed
    // one.
    UpdateList list(version);
    if (!published.empty()) list.Info("PUBLISHED", published);
    if (!expires.empty()) list.Info("EXPIRES", expires);
    for (const ReleaseFile& f : files ? *files : release)
      list.File(Server().url("/rel/" + f.name), version)
          .Key("SIZE", std::to_string(f.content.size()))
          .Key("SHA256", Sha256Hex(f.content));
    return list.Text();
  }
  // Serves `list` with the signature of `key` beside it.
  void Serve(const std::string& list, const VendorKey& key) const {
    // A later Server().file for either path replaces the answer. Cases use that to pair a list
    // with a signature made for other bytes.
    Server().file("/rel/list.ini", list);
    Server().file("/rel/list.ini.minisig", key.Sign(list));
  }
  // Config.ini at 1.0 with these keys; an empty one is left out.
  void SetKeys(const std::string& publicKey, const std::string& product = {}) {
    // With an empty `publicKey` the file has no PUBLICKEY line, and lists are then taken unsigned.
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/rel/list.ini") + "\n" +
                                      (publicKey.empty() ? "" : "PUBLICKEY=" + publicKey + "\n") +
                                      (product.empty() ? "" : "PRODUCT=" + product + "\n") +
                                      "[INFO]\nVERSION=1.0\n");
  }
  // `list` with [INFO] PRODUCT=`product` after its VERSION.
  static std::string ForProduct(std::string list, const std::string& product) {
    // Inserts behind the line of the first "VERSION=" in the list, so "VERSION=2.0" is followed by
    // "PRODUCT=ProductB". It must be applied before Serve, as the signature covers the product
    // line too.
    return list.insert(list.find('\n', list.find("VERSION=")) + 1, "PRODUCT=" + product + "\n");
  }
  void SetState(const std::string& date) {
    WriteFile(app / kStateFileName, "PUBLISHED=" + date + "\n");
  }
  // The date the state file holds; "" when there is no regular state file.
  std::string StateDate() const {
    // symlink_status looks at the name itself, so a symlink to a regular file also gives "".
    if (!fs::is_regular_file(fs::symlink_status(app / kStateFileName))) return "";
    std::string text = ReadFile(app / kStateFileName);
    // A date such as 9999-12-31T23:59:59Z has 20 characters, which leaves out the newline after
    // it.
    return text.substr(text.find('=') + 1, 20);
  }
  bool Installed() const {
    for (const ReleaseFile& f : release)
      if (ReadFile(app / f.name) != f.content) return false;
    return true;
  }
  // Not the opposite of Installed: when just one of the two files was replaced both return false,
  // so a half-finished update fails whichever of them a case expects.
  bool NothingInstalled() const {
    for (const ReleaseFile& f : release)
      if (ReadFile(app / f.name) != "old " + f.name + "\n") return false;
    return true;
  }
  std::vector<std::string> Requests() const { return Server().requestLines(); }

  static inline std::unique_ptr<TempDir> keyDir;
  static inline std::unique_ptr<VendorKey> vendor;    // the key the vendor had
  static inline std::unique_ptr<VendorKey> next;      // the key it moves to
  static inline std::unique_ptr<VendorKey> stranger;  // a key of nobody trusted
  // a.bin is 3000 + 11 = 3011 bytes long, which becomes its SIZE in the list.
  std::vector<ReleaseFile> release{{"a.bin", std::string(3000, 'a') + "release 2.0"},
                                   {"b.bin", "b of release 2.0\n"}};
  TempDir outside;
};

// The list, its signature, and the first root version asked for (none on this server).
const std::vector<std::string> kListAndSignature{
    "HEAD /rel/list.ini", "GET /rel/list.ini", "GET /rel/list.ini.minisig", "GET /rel/root/1.ini"};

enum class Installs { Nothing, Release };

// One row of the table. `arrange` runs after StartClean and before the click; the other fields say
// what must be true afterwards. `state` can also be "seen", which stands for the date the state
// file held just before the click.
struct AttackCase {
  const char* attack;
  std::function<void(FreshListTest&)> arrange;  // after StartClean
  std::vector<std::string> messages;
  Installs installs;
  bool onlyTheList;   // no request past the list and its signature
  std::string state;  // the state's date afterwards: "" none, "published" the list's
};

TEST_F(FreshListTest, EveryAttackOnASignedUpdateFails) {
  // Two dates in the past, a day and thirty days ago, so that neither list is refused for its own
  // date and only their order matters.
  const std::string published = DaysFromNow(-1);
  const std::string earlier = DaysFromNow(-30);
  const AttackCase cases[] = {
      {"arbitrary installation: a FILEn changed after signing",
       [&](FreshListTest& t) {
         // The list is signed in its honest form. Only the text served is changed afterwards, so
         // the signature beside it belongs to other bytes.
         std::string list = t.List("2.0", published);
         t.Serve(list, *vendor);
         const std::string honest = Server().url("/rel/a.bin");
         list.replace(list.find(honest), honest.size(), Server().url("/evil/a.bin"));
         Server().file("/rel/list.ini", list);
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"endless data: a file that never ends",
       [&](FreshListTest& t) {
         // The list itself is genuine, so its date is recorded although no file is installed: the
         // state then reads "published". The body has no length and runs to 16 MiB, while the
         // signed SIZE is 3011, so the download fails and the question appears.
         t.Serve(t.List("2.0", published), *vendor);
         Server().on("GET", "/rel/a.bin",
                     Response{.body = std::string(16 * 1024 * 1024, 'z'),
                              .contentLength = false,
                              .closeAfter = true});
       },
       {Question("a.bin")},
       Installs::Nothing,
       false,
       "published"},
      {"rollback: an older signed release after a newer list was seen",
       [&](FreshListTest& t) {
         // The state already holds the newer date. The signature on the older list is good, so
         // only the comparison of dates can refuse it, and the state must not move back.
         t.SetState(published);
         t.Serve(t.List("1.5", earlier), *vendor);
       },
       {kExpiredList},
       Installs::Nothing,
       true,
       "seen"},
      {"freeze: a signed list past its EXPIRES",
       [&](FreshListTest& t) { t.Serve(t.List("2.0", earlier, DaysFromNow(-2)), *vendor); },
       {kExpiredList},
       Installs::Nothing,
       true,
       ""},
      {"mix-and-match: the signature of another signed list",
       [&](FreshListTest& t) {
         t.Serve(t.List("2.0", published), *vendor);
         // A real signature by the right key, but for the list with the earlier date.
         Server().file("/rel/list.ini.minisig", vendor->Sign(t.List("2.0", earlier)));
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"mix-and-match: an older release's file under a current name",
       [&](FreshListTest& t) {
         t.Serve(t.List("2.0", published), *vendor);
         // 2900 + 11 = 2911 bytes against the signed 3011, so this file does not match the list
         // although list and signature are genuine.
         Server().file("/rel/a.bin", std::string(2900, 'a') + "release 1.5");
       },
       {Question("a.bin")},
       Installs::Nothing,
       false,
       "published"},
      {"a wrong key: the list signed by a key PUBLICKEY does not hold",
       [&](FreshListTest& t) { t.Serve(t.List("2.0", published), *stranger); },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"a compromised mirror: its own files, and a list naming them beside the vendor's "
       "signature",
       [&](FreshListTest& t) {
         // The substituted list carries the right sizes and hashes for the substituted files.
         // Nothing but the signature tells it from the vendor's list.
         const std::vector<ReleaseFile> own{{"a.bin", "mirror's a"}, {"b.bin", "mirror's b"}};
         for (const ReleaseFile& f : own) Server().file("/rel/" + f.name, f.content);
         Server().file("/rel/list.ini", t.List("2.0", published, {}, &own));
         Server().file("/rel/list.ini.minisig", vendor->Sign(t.List("2.0", published)));
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"a list expiring in a day installs",
       [&](FreshListTest& t) { t.Serve(t.List("2.0", published, DaysFromNow(1)), *vendor); },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
      {"a replayed older list after a newer one was seen",
       [&](FreshListTest& t) {
         t.Serve(t.List("2.0", published), *vendor);
         // A first complete run records the date itself, so the replay is tested against a state
         // the program wrote and not one made by the test.
         t.Click();
         ASSERT_EQ(t.Messages(), std::vector<std::string>{kSuccess});
         const std::string state = ReadFile(t.app / kStateFileName);
         ASSERT_EQ(state, "PUBLISHED=" + published + "\n");
         t.StartClean();  // the old copies again, and the state the run left
         // StartClean has emptied the directory, so the state has to be put back. Without it the
         // older list would be acceptable.
         WriteFile(t.app / kStateFileName, state);
         t.Serve(t.List("2.0", earlier), *vendor);
       },
       {kExpiredList},
       Installs::Nothing,
       true,
       "seen"},
      {"the same list fetched again",
       [&](FreshListTest& t) {
         // The state holds exactly the date of the list. Equal is not older, so an update that is
         // repeated still installs.
         t.SetState(published);
         t.Serve(t.List("2.0", published), *vendor);
       },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
      {"two keys, the list signed by the old one",
       [&](FreshListTest& t) {
         // PUBLICKEY can hold several keys separated by commas, and one match is enough. A vendor
         // changing keys can thus list both for a while.
         t.SetKeys(vendor->PublicKeyLine() + "," + next->PublicKeyLine());
         t.Serve(t.List("2.0", published), *vendor);
       },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
      {"two keys with blanks around them, the list signed by the new one",
       [&](FreshListTest& t) {
         // A blank before the comma and a tab after it must not become part of a key.
         t.SetKeys(vendor->PublicKeyLine() + " ,\t" + next->PublicKeyLine());
         t.Serve(t.List("2.0", published), *next);
       },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
      {"two keys, the list signed by a third",
       [&](FreshListTest& t) {
         t.SetKeys(vendor->PublicKeyLine() + "," + next->PublicKeyLine());
         t.Serve(t.List("2.0", published), *stranger);
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"only the new key left, the list signed by the old one",
       [&](FreshListTest& t) {
         t.SetKeys(next->PublicKeyLine());
         t.Serve(t.List("2.0", published), *vendor);
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"two keys, one of them malformed",
       [&](FreshListTest& t) {
         // The first key is well formed and did sign the list, yet one malformed entry beside it
         // has the update refused.
         t.SetKeys(vendor->PublicKeyLine() + ",RWnot-a-key");
         t.Serve(t.List("2.0", published), *vendor);
       },
       {kBadSignature},
       Installs::Nothing,
       false,
       ""},
      {"a malformed EXPIRES",
       [&](FreshListTest& t) { t.Serve(t.List("2.0", published, "tomorrow"), *vendor); },
       {kBadSignature},
       Installs::Nothing,
       true,
       ""},
      {"an undated list while no dated one was seen",
       [&](FreshListTest& t) { t.Serve(t.List("2.0", ""), *vendor); },
       {kSuccess},
       Installs::Release,
       false,
       ""},
      {"an undated list after a dated one",
       [&](FreshListTest& t) {
         // A list without a date cannot be shown to be newer than the one already seen, so it is
         // refused. The case before takes the same list because there is no state to compare with.
         t.SetState(published);
         t.Serve(t.List("2.0", ""), *vendor);
       },
       {kExpiredList},
       Installs::Nothing,
       true,
       "seen"},
      // One vendor key signs the lists of several products: the signature alone does not say
      // which product a list is for.
      {"another product's list, signed by the same key",
       [&](FreshListTest& t) {
         t.SetKeys(vendor->PublicKeyLine(), "ProductA");
         // The state is older than the list, so the date would let it through and only the product
         // refuses it. The state must stay at `earlier`: the date of another product's list may
         // not count for this one.
         t.SetState(earlier);
         t.Serve(ForProduct(t.List("2.0", published), "ProductB"), *vendor);
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       "seen"},
      {"a list naming no product, for an installation that names one",
       [&](FreshListTest& t) {
         // Once Config.ini names a product, silence in a signed list is not accepted as a match.
         t.SetKeys(vendor->PublicKeyLine(), "ProductA");
         t.SetState(earlier);
         t.Serve(t.List("2.0", published), *vendor);
       },
       {kBadSignature},
       Installs::Nothing,
       true,
       "seen"},
      {"a list of the installation's own product",
       [&](FreshListTest& t) {
         t.SetKeys(vendor->PublicKeyLine(), "ProductA");
         t.SetState(earlier);
         t.Serve(ForProduct(t.List("2.0", published), "ProductA"), *vendor);
       },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
      {"a list naming a product, for an installation that names none",
       [&](FreshListTest& t) {
         // The other way round nothing is compared: Config.ini names no product, so the list's
         // product is ignored.
         t.Serve(ForProduct(t.List("2.0", published), "ProductB"), *vendor);
       },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
#ifndef _WIN32  // Wine makes no links
      {"a state file that is a symlink to a file outside",
       [&](FreshListTest& t) {
         // Read through the link, the year 9999 would make the list look old and have it refused.
         // Success shows the link was not followed, and the final state shows that a regular file
         // took its place.
         WriteFile(t.outside / "target", "PUBLISHED=9999-12-31T23:59:59Z\n");
         fs::create_symlink(t.outside / "target", t.app / kStateFileName);
         t.Serve(t.List("2.0", published), *vendor);
       },
       {kSuccess},
       Installs::Release,
       false,
       "published"},
#endif
      {"a list entry named like the state file",
       [&](FreshListTest& t) {
         t.SetState(published);
         Server().file(std::string("/rel/") + kStateFileName, "PUBLISHED=1970-01-01T00:00:00Z\n");
         // The names of the state file and its work file are added to the real release. Both
         // entries must be passed over without a request while the rest installs; taking one would
         // set the date back to 1970.
         std::vector<ReleaseFile> files = t.release;
         files.push_back({kStateFileName, "PUBLISHED=1970-01-01T00:00:00Z\n"});
         files.push_back({kStateWorkFileName, "PUBLISHED=1970-01-01T00:00:00Z\n"});
         t.Serve(t.List("2.0", published, {}, &files), *vendor);
       },
       {kSuccess},
       Installs::Release,
       false,
       "seen"},
  };
  for (const AttackCase& c : cases) {
    SCOPED_TRACE(c.attack);
    StartClean();
    c.arrange(*this);
    // An ASSERT inside `arrange` returns only from the lambda, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    // Read after `arrange` and before the click, because this is what "seen" is compared with.
    const std::string before = StateDate();
    Click();
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(c.installs == Installs::Release ? Installed() : NothingInstalled(), true);
    if (c.onlyTheList) {
      // An exact comparison, so a refused list may not lead to even a size query for one of its
      // files.
      EXPECT_EQ(Requests(), kListAndSignature);
      EXPECT_FALSE(PathExists(app / "list.ini")) << "a refused list was kept";
    }
    const std::string state = c.state == "published" ? published
                              : c.state == "seen"    ? before
                                                     : c.state;
    EXPECT_EQ(StateDate(), state);
    EXPECT_FALSE(PathExists(app / kStateWorkFileName));
    for (const std::string& r : Requests())
      EXPECT_EQ(r.find(".updater-state"), std::string::npos) << "requested " << r;
    // `outside` is not cleared between cases. Once the symlink case has made the target, it is
    // checked again after every case that follows.
    if (PathExists(outside / "target")) {
      EXPECT_EQ(ReadFile(outside / "target"), "PUBLISHED=9999-12-31T23:59:59Z\n");
    }
  }
}

// Without PUBLICKEY nothing changes: the dates are not read and no state is kept.
TEST_F(FreshListTest, AnUnsignedListIsTakenWhateverItsDates) {
  StartClean();
  WriteFile(app / "Config.ini",
            "[UPDATE]\nLISTADDRESS=" + Server().url("/rel/list.ini") + "\n[INFO]\nVERSION=1.0\n");
  // With a public key, three things would stand in the way here: a state dated now, a PUBLISHED
  // that is no date and an EXPIRES two days ago. Unsigned, the list installs and the state file
  // stays byte for byte as it was.
  SetState(DaysFromNow(0));
  const std::string state = ReadFile(app / kStateFileName);
  Server().file("/rel/list.ini", List("2.0", "yesterday", DaysFromNow(-2)));
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_TRUE(Installed());
  EXPECT_EQ(ReadFile(app / kStateFileName), state);
  for (const std::string& r : Requests()) EXPECT_EQ(r.find(".minisig"), std::string::npos) << r;
}

// Without PUBLICKEY a list proves nothing, but one that names another product than Config.ini is
// a mistake at the server: it is a failed list download, and deleted. One that names none is
// taken, as before lists named products.
TEST_F(FreshListTest, AnUnsignedListOfAnotherProductIsAFailedListDownload) {
  // Only two names that are both given and differ lead to a refusal. "productA" against "ProductA"
  // shows that case counts.
  const struct {
    const char* installed;  // Config.ini's PRODUCT; "" for none
    const char* listed;     // the list's; "" for none
    bool taken;
  } cases[] = {
      {"ProductA", "ProductB", false}, {"ProductA", "productA", false}, {"ProductA", "", true},
      {"ProductA", "ProductA", true},  {"", "ProductB", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " takes " + c.listed);
    StartClean();
    // The empty key leaves PUBLICKEY out, so no signature is looked for.
    SetKeys("", c.installed);
    const std::string list = List("2.0", DaysFromNow(-1));
    Server().file("/rel/list.ini", *c.listed ? ForProduct(list, c.listed) : list);
    Click();
    if (c.taken) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
      EXPECT_TRUE(Installed());
      continue;
    }
    // No dialog is shown, unlike a bad signature. The failure appears in the run's outcome, and
    // the end reason names the product the list was for.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(run->Outcome(), TRunOutcome::Failed);
    EXPECT_TRUE(NothingInstalled());
    EXPECT_EQ(Requests(), (std::vector<std::string>{"HEAD /rel/list.ini", "GET /rel/list.ini"}));
    EXPECT_FALSE(PathExists(app / "list.ini")) << "a refused list was kept";
    EXPECT_NE(observer.endReason.find(std::string("for product \"") + c.listed + "\""),
              std::string::npos)
        << observer.endReason;
  }
}

}  // namespace

// The program as a child, as root and as an ordinary user: POSIX only.
#ifndef _WIN32
namespace {

using test_support::ProgramResult;
using test_support::RunProgram;

// The numeric id that the setpriv arguments below repeat, used here to hand over the files.
constexpr uid_t kNobody = 65534;
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// The built program in a directory of its own, signed lists served beside its one file.
class FreshListProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    Server().reset();
    fs::create_directory(app);
    // The program runs from a copy inside the temporary tree, so its files can change owner and be
    // replaced without touching the built one.
    fs::copy_file(UPDATER_PATH, app + "/updater");
    WriteFile(app + "/a.bin", "old a");
    WriteFile(app + "/Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
                                       "\nPUBLICKEY=" + key.PublicKeyLine() +
                                       "\n[INFO]\nVERSION=1.0\n");
  }
  void Serve(const std::string& published, const std::string& expires = {}) {
    UpdateList list("2.0");
    list.Info("PUBLISHED", published);
    if (!expires.empty()) list.Info("EXPIRES", expires);
    // SIZE 5 and the hash both belong to "new a", the content served on the next line.
    list.File(Server().url("/a.bin")).Key("SIZE", "5").Key("SHA256", Sha256Hex("new a"));
    Server().file("/a.bin", "new a");
    Server().file("/list.ini", list.Text());
    Server().file("/list.ini.minisig", key.Sign(list.Text()));
  }
  // Both the tests and the program work on this file, in the same directory as the copied program.
  std::string State() const { return app + "/" + kStateFileName; }
  // Runs the program; as an ordinary user, the whole tree becomes that user's first.
  ProgramResult Run(const std::vector<std::string>& args, bool asUser = false) {
    std::vector<std::string> argv{app + "/updater"};
    // The change of owner lasts for the rest of the test, so runs as root have to come before runs
    // as the user.
    if (asUser) {
      EXPECT_EQ(::chown(root.path().c_str(), kNobody, kNobody), 0);
      // lchown changes a link itself. A state file planted as a symlink is handed over while its
      // target outside the tree stays with root.
      for (const auto& e : fs::recursive_directory_iterator(root.path()))
        EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
      argv.insert(argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = kNoDisplay;
    env.push_back("HOME=" + app);
    return RunProgram(argv, app, env);
  }

  TempDir keys;
  // Members are built in the order they are declared: the key needs `keys`, and `app` needs
  // `root`.
  VendorKey key{keys, "vendor"};
  TempDir root;
  const std::string app = root / "app";
  TempDir outside;  // root's, out of an ordinary user's reach
};

TEST_F(FreshListProgramTest, CheckAndQuietFailWithTheDatesInTheReason) {
  // The three dates lie 24, 12 and 6 hours back. A list published 24 hours ago has therefore
  // expired after 12, or is older than the one seen 6 hours ago, depending on the case.
  const std::string published = DaysFromNow(-1);
  const std::string expired = DaysFromNow(-0.5);
  const std::string seen = DaysFromNow(-0.25);
  const struct {
    const char* mode;
    std::string expires, state;
    std::vector<std::string> reason;
  } cases[] = {
      {"--check", expired, "", {"the list expired at " + expired, "published " + published}},
      {"--quiet", expired, "", {"the list expired at " + expired}},
      {"--check", "", seen, {"published at " + published, "a list published at " + seen}},
      {"--quiet", "", seen, {"published at " + published, "a list published at " + seen}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.state.empty() ? " expired" : " older"));
    Server().reset();
    // Files and state are shared by all cases of this test, so the state of the case before is
    // removed first.
    fs::remove(State());
    if (!c.state.empty()) WriteFile(State(), "PUBLISHED=" + c.state + "\n");
    Serve(published, c.expires);
    const ProgramResult r = Run({c.mode});
    // A refusal is exit code 1 with nothing on standard output; the message and the dates go to
    // standard error.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string(kExpiredList) + ": "), std::string::npos) << r.err;
    for (const std::string& part : c.reason)
      EXPECT_NE(r.err.find(part), std::string::npos) << part << " in " << r.err;
    EXPECT_EQ(ReadFile(app + "/a.bin"), "old a");
    // the list's HEAD and GET, its signature, the first root asked for
    EXPECT_EQ(Server().requestLines().size(), 4u);
  }
}

// One vendor key, two products: product B's release, written by updater-publish and signed,
// served at product A's address. A's Config.ini names its product, so B's list is refused like a
// bad signature: A's files and Config.ini stay, and B's PUBLISHED raises nothing. A's own
// release installs.
TEST_F(FreshListProgramTest, ARunTakesOnlyTheListsOfItsOwnProduct) {
  // Exit code 3 is the run that installed, 1 the one that refused. The refusal comes first, while
  // a.bin and Config.ini are still untouched.
  const struct {
    const char* published;  // the product of the release served
    int exitCode;
  } cases[] = {{"ProductB", 1}, {"ProductA", 3}};
  // Thirty days old, so a freshly published list passes the date check and the product alone
  // decides.
  const std::string seen = "PUBLISHED=" + DaysFromNow(-30) + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.published);
    Server().reset();
    // The vendor's template, which updater-publish gives each product's PRODUCT.
    const std::string shared = "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
                               "\nPUBLICKEY=" + key.PublicKeyLine() + "\n[INFO]\nVERSION=1.0\n";
    // Puts PRODUCT=ProductA at the end of the [UPDATE] section, right before [INFO]. The shared
    // template stays without a product.
    const std::string config = shared.substr(0, shared.find("[INFO]")) + "PRODUCT=ProductA\n" +
                               shared.substr(shared.find("[INFO]"));
    WriteFile(app + "/Config.ini", config);
    WriteFile(app + "/a.bin", "old a");
    WriteFile(State(), seen);
    TempDir vendor;
    fs::create_directory(vendor / "rel");
    WriteFile(vendor / "rel/a.bin", "new a");
    WriteFile(vendor / "cfg.ini", shared);
    // Runs in the vendor's directory, so cfg.ini, list.ini and rel are relative to it. The product
    // goes in as an argument.
    const ProgramResult published =
        test_support::Publish({"--version", "2.0", "--base-url", Server().url("/rel/"), "--product",
                               c.published, "--config", "cfg.ini", "-o", "list.ini", "rel"},
                              vendor.path());
    ASSERT_EQ(published.exitCode, 0) << published.err;
    const std::string list = ReadFile(vendor / "list.ini");
    // The test itself put only a.bin into rel. The Config.ini read here was written there by the
    // publishing step and is part of the release.
    for (const char* name : {"a.bin", "Config.ini"})
      Server().file(std::string("/rel/") + name, ReadFile(vendor / (std::string("rel/") + name)));
    Server().file("/list.ini", list);
    Server().file("/list.ini.minisig", key.Sign(list));
    const ProgramResult r = Run({"--quiet"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 3) {
      EXPECT_EQ(ReadFile(app + "/a.bin"), "new a");
      // The installed Config.ini must be the published one exactly.
      EXPECT_EQ(ReadFile(app + "/Config.ini"), ReadFile(vendor / "rel/Config.ini"));
      EXPECT_NE(ReadFile(State()), seen);
      continue;
    }
    // The message is the same as for a bad signature; the text after it names the product of the
    // list.
    EXPECT_NE(r.err.find(std::string(kBadSignature) + ": the list is for product \"ProductB\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(app + "/a.bin"), "old a");
    // An unchanged Config.ini still says 1.0, so a later list of the right product counts as
    // newer.
    EXPECT_EQ(ReadFile(app + "/Config.ini"), config);
    EXPECT_EQ(ReadFile(State()), seen);
    EXPECT_FALSE(PathExists(app + "/list.ini"));
    // the list's HEAD and GET, its signature, the first root asked for
    EXPECT_EQ(Server().requestLines().size(), 4u);
  }
}

// Three occupants of the state file's name, each run as root and as an ordinary user. Every time
// the update must install and leave a regular file with the new date, without altering a link's
// target or hanging on a FIFO.
TEST_F(FreshListProgramTest, TheStateIsRaisedButNeverWrittenThroughAsRootOrAsAUser) {
  const std::string published = DaysFromNow(-1);
  const std::string target = outside / "target";
  // An older date than the list's, so a state that is read does not get the list refused.
  const std::string older = "PUBLISHED=2000-01-01T00:00:00Z\n";
  const struct {
    const char* what;
    std::function<void(const std::string& state)> plant;
  } cases[] = {
      {"a symlink to a file outside", [&](auto& s) { fs::create_symlink(target, s); }},
      {"a read-only older state",
       [&](auto& s) {
         WriteFile(s, older);
         ::chmod(s.c_str(), 0444);
       }},
      {"a FIFO", [](auto& s) { ASSERT_EQ(::mkfifo(s.c_str(), 0644), 0); }},
  };
  // Root comes first because a run as the user gives the whole tree away.
  for (const bool asUser : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (asUser ? ", as an ordinary user" : ", as root"));
      Server().reset();
      // remove deletes a symlink itself and not the file it points to.
      fs::remove(State());
      WriteFile(app + "/a.bin", "old a");
      // Rewritten for each case, so a change made through the link is seen in the case that caused
      // it.
      WriteFile(target, older);
      ::chmod(target.c_str(), 0644);
      c.plant(State());
      Serve(published);
      const ProgramResult r = Run({"--quiet"}, asUser);
      EXPECT_EQ(r.exitCode, 3) << r.err;
      EXPECT_EQ(ReadFile(app + "/a.bin"), "new a");
      // symlink_status does not follow a link, so this fails if the symlink or the FIFO is still
      // in place.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(State())));
      EXPECT_EQ(ReadFile(State()), "PUBLISHED=" + published + "\n");
      EXPECT_EQ(ReadFile(target), older);
      // The work file for the state must not be left behind after the new state is in place.
      EXPECT_FALSE(PathExists(app + "/" + kStateWorkFileName));
    }
  }
}

}  // namespace
#endif  // _WIN32
