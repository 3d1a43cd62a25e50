// Checks that cost the server almost nothing: an unattended run asks for the list with the
// validators the server gave for the saved copy, and on a 304 takes that copy again, checked
// as a fetched one is; the window asks as it always has.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/StateFileName.h"
#include "support/MinisignSigner.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

using test_support::kBadSignature;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::PathExists;
using test_support::ReadFile;
using test_support::RecordedRequest;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

constexpr char kETag[] = "\"v2-abc\"";
constexpr char kLastModified[] = "Sat, 19 Dec 2026 10:00:00 GMT";
constexpr char kLater[] = "Sat, 19 Dec 2026 10:00:05 GMT";  // the answers' Date

enum class Mode { Check, Quiet, Window };

// What one GET of the list carried.
struct ListGet {
  std::string ifNoneMatch;
  std::string ifModifiedSince;
  bool operator==(const ListGet&) const = default;
};

void PrintTo(const ListGet& g, std::ostream* os) {
  *os << "{If-None-Match: " << g.ifNoneMatch << ", If-Modified-Since: " << g.ifModifiedSince << "}";
}

class CheapCheckTest : public RunTest {
 public:
  using RunTest::app;

  void ServeList(const std::string& version, const std::string& etag,
                 const std::string& lastModified, const std::string& date = kLater) {
    list = UpdateList(version)
               .File(Server().url("/a.bin"))
               .Key("SIZE", "5")
               .Key("SHA256", test_support::Sha256Hex("new a"))
               .Text();
    Server().on("*", "/list.ini",
                Response{.body = list, .etag = etag, .lastModified = lastModified, .date = date});
    Server().file("/a.bin", "new a");
  }
  void Config(const std::string& extra = {}) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      extra + "[INFO]\nVERSION=1.0\n");
  }
  // One run in `mode` on a fresh run object; the list's GETs it made.
  std::vector<ListGet> RunOnce(Mode mode) {
    RunIn(app.path());
    run->SetCheckOnly(mode == Mode::Check);
    run->SetUnattended(mode != Mode::Window);
    const std::size_t before = Server().requests().size();
    Click();
    std::vector<ListGet> gets;
    const std::vector<RecordedRequest> all = Server().requests();
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i].method == "GET" && all[i].target == "/list.ini")
        gets.push_back({all[i].header("If-None-Match"), all[i].header("If-Modified-Since")});
    return gets;
  }
  std::string list;
};

struct CheapCase {
  const char* what;
  std::string etag, lastModified, date;          // what the server says of its list
  std::function<void(CheapCheckTest&)> between;  // after the first run, before the second
  Mode second;
  std::vector<ListGet> gets;  // the second run's GETs of the list
  TRunOutcome outcome;
};

TEST_F(CheapCheckTest, UnattendedRunsAskForTheListOnlyIfItChanged) {
  const ListGet plain;
  const ListGet byTag{kETag, kLastModified};
  const CheapCase cases[] = {
      {"304 to the ETag: the saved copy",
       kETag,
       kLastModified,
       kLater,
       nullptr,
       Mode::Check,
       {byTag},
       TRunOutcome::UpdateAvailable},
      {"304 to Last-Modified alone",
       "",
       kLastModified,
       kLater,
       nullptr,
       Mode::Check,
       {{"", kLastModified}},
       TRunOutcome::UpdateAvailable},
      {"a quiet run installs from the saved copy",
       kETag,
       "",
       kLater,
       nullptr,
       Mode::Quiet,
       {{kETag, ""}},
       TRunOutcome::Updated},
      {"the saved copy changed on disk: 304, then fetched whole",
       kETag,
       kLastModified,
       kLater,
       [](CheapCheckTest& t) {
         WriteFile(t.app / "list.ini", UpdateList("3.0").File(Server().url("/evil.bin")).Text());
       },
       Mode::Check,
       {byTag, plain},
       TRunOutcome::UpdateAvailable},
      {"changed on disk at the same length: 304, then fetched whole",
       kETag,
       "",
       kLater,
       [](CheapCheckTest& t) {
         std::string forged = t.list;
         WriteFile(t.app / "list.ini", forged.replace(forged.find("/a.bin"), 6, "/e.bin"));
       },
       Mode::Check,
       {{kETag, ""}, plain},
       TRunOutcome::UpdateAvailable},
      {"the saved copy removed: no validators",
       kETag,
       kLastModified,
       kLater,
       [](CheapCheckTest& t) { std::filesystem::remove(t.app / "list.ini"); },
       Mode::Check,
       {plain},
       TRunOutcome::UpdateAvailable},
      {"the list changed on the server: its new body",
       kETag,
       kLastModified,
       kLater,
       [](CheapCheckTest& t) { t.ServeList("1.0", "\"v1\"", ""); },
       Mode::Check,
       {byTag},
       TRunOutcome::UpToDate},
      {"a server without validators: none sent",
       "",
       "",
       kLater,
       nullptr,
       Mode::Check,
       {plain},
       TRunOutcome::UpdateAvailable},
      {"Last-Modified in the second of the answer: no validator",
       "",
       kLastModified,
       kLastModified,
       nullptr,
       Mode::Check,
       {plain},
       TRunOutcome::UpdateAvailable},
      {"Last-Modified without a Date: no validator",
       "",
       kLastModified,
       "",
       nullptr,
       Mode::Check,
       {plain},
       TRunOutcome::UpdateAvailable},
      {"a list replaced in that second at the same length: the new one",
       "",
       kLastModified,
       kLastModified,
       [](CheapCheckTest& t) { t.ServeList("1.0", "", kLastModified, kLastModified); },
       Mode::Quiet,
       {plain},
       TRunOutcome::UpToDate},
      {"the window asks as it always has",
       kETag,
       kLastModified,
       kLater,
       nullptr,
       Mode::Window,
       {plain},
       TRunOutcome::Updated},
  };
  for (const CheapCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    for (const auto& e : std::filesystem::directory_iterator(app.path()))
      std::filesystem::remove_all(e.path());
    WriteFile(app / "a.bin", "old a");
    ServeList("2.0", c.etag, c.lastModified, c.date);
    Config();
    EXPECT_EQ(RunOnce(Mode::Check), std::vector<ListGet>{plain});
    if (c.between) c.between(*this);
    EXPECT_EQ(RunOnce(c.second), c.gets);
    EXPECT_EQ(run->Outcome(), c.outcome) << ::testing::PrintToString(Messages());
    // Whatever was on disk, the list the run went by is the server's.
    EXPECT_EQ(ReadFile(app / "list.ini"), list);
    EXPECT_EQ(ReadFile(app / "a.bin"), c.outcome == TRunOutcome::Updated ? "new a" : "old a");
  }
}

// Requests as the window's and a check's are spelt: HEAD list, GET list, and nothing else.
TEST_F(CheapCheckTest, A304KeepsTheOrderOfRequests) {
  ServeList("1.0", kETag, "");
  Config();
  RunOnce(Mode::Check);
  Server().reset();
  ServeList("1.0", kETag, "");
  observer.said.clear();
  RunOnce(Mode::Check);
  EXPECT_EQ(Server().requestLines(), (std::vector<std::string>{"HEAD /list.ini", "GET /list.ini"}));
  EXPECT_EQ(run->Outcome(), TRunOutcome::UpToDate);
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
}

// A signed list taken again on a 304 is checked against a fresh signature: a copy changed on
// disk together with its record is refused as a bad signature, not taken.
TEST_F(CheapCheckTest, ASignedSavedCopyIsCheckedAgainOnA304) {
  const test_support::MinisignSigner vendor;
  const struct {
    const char* what;
    bool forge;  // the saved copy and its recorded digest both changed on disk
    TRunOutcome outcome;
    std::vector<std::string> messages;
  } cases[] = {
      {"the vendor's list", false, TRunOutcome::Updated, {kSuccess}},
      {"a forged copy with its record", true, TRunOutcome::Failed, {kBadSignature}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    for (const auto& e : std::filesystem::directory_iterator(app.path()))
      std::filesystem::remove_all(e.path());
    WriteFile(app / "a.bin", "old a");
    ServeList("2.0", kETag, "");
    Server().file("/list.ini.minisig", vendor.Sign(list, true).Text());
    Config("PUBLICKEY=" + vendor.PublicKeyLine() + "\n");
    RunOnce(Mode::Check);
    ASSERT_TRUE(PathExists(app / kValidatorsFileName));
    if (c.forge) {
      // Of the same length, as the HEAD announces it: only the signature tells them apart.
      std::string forged = list;
      forged.replace(forged.find("/a.bin"), 6, "/e.bin");
      const std::string record = ReadFile(app / kValidatorsFileName);
      WriteFile(app / "list.ini", forged);
      WriteFile(app / kValidatorsFileName, record.substr(0, record.find("SHA256=")) +
                                               "SHA256=" + test_support::Sha256Hex(forged) + "\n");
      Server().file("/e.bin", "evil");
    }
    observer.said.clear();
    EXPECT_EQ(RunOnce(Mode::Quiet), (std::vector<ListGet>{{kETag, ""}}));
    EXPECT_EQ(run->Outcome(), c.outcome);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Server().count("GET", "/e.bin"), 0);
    EXPECT_EQ(ReadFile(app / "a.bin"), c.forge ? "old a" : "new a");
  }
}

}  // namespace
