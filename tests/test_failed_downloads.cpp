// What a failed download leaves and how much one may take: a work file that no later run could
// continue goes, and a body that no SIZEn and SHA256n bind is cut at a cap and short of filling
// its disk. Built for Windows as well; no case differs there.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/UnboundLimit.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

using test_support::kSuccess;
using test_support::PathExists;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

constexpr int64_t MiB = int64_t{1} << 20;
constexpr int64_t GiB = int64_t{1} << 30;

TEST(UnboundLimitTest, TheCapTheAnnouncedLengthAndTheRoomOnTheDisk) {
  const struct {
    const char* label;
    int64_t cap;
    int64_t announced;
    std::optional<TDiskSpace> space;
    int64_t limit;
  } cases[] = {
      {"the cap alone", 1000, 0, std::nullopt, 1000},
      {"no cap, no length, a disk that cannot tell", 0, 0, std::nullopt,
       std::numeric_limits<int64_t>::max()},
      {"a length announced below the cap", 1000, 600, std::nullopt, 600},
      {"an unknown length, -1", 1000, -1, std::nullopt, 1000},
      {"64 MiB kept on a small disk", 0, 0, TDiskSpace{100 * MiB, 200 * MiB}, 36 * MiB},
      {"1 % kept on a large disk", 0, 0, TDiskSpace{20 * GiB, 1000 * GiB}, 10 * GiB},
      {"less free than is kept", kDefaultMaxFileSize, 0, TDiskSpace{60 * MiB, 100 * GiB}, 0},
      {"the cap below the room", 5 * MiB, 0, TDiskSpace{500 * GiB, 1000 * GiB}, 5 * MiB},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnboundLimit(c.cap, c.announced, c.space), c.limit) << c.label;
}

class FailedDownloadTest : public RunTest {
 protected:
  // Config.ini at 1.0 with `lines` in [UPDATE]; a list of 2.0 naming f.bin at `url` (with its
  // size and hash when `bound`), and an installed f.bin.
  void Serve(const std::string& url, const std::string& lines, bool bound,
             const std::string& content) {
    UpdateList list("2.0");
    list.File(url);
    if (bound) list.Key("SIZE", std::to_string(content.size())).Key("SHA256", Sha256Hex(content));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      lines + "[INFO]\nVERSION=1.0\n");
    WriteFile(app / "f.bin", "old f");
  }
};

// A download that failed with nothing written, or with bytes no later run would continue
// (it had no SIZEn and SHA256n), leaves no work file; a piece of a bound download stays for the
// next run to continue.
TEST_F(FailedDownloadTest, OnlyAPieceALaterRunCanContinueStays) {
  const std::string content(300000, 'n');
  const struct {
    const char* label;
    bool bound;
    Response get;
    bool refused;      // the connection is refused
    bool cancelAtGet;  // 取消 once the GET has arrived, before any byte
    bool kept;         // f.bin.bak is there afterwards
  } cases[] = {
      {"404", false, Response{.status = 404, .reason = "Not Found"}, false, false, false},
      {"500, bound", true, Response{.status = 500, .reason = "Internal Server Error"}, false, false,
       false},
      {"a connection refused", false, {}, true, false, false},
      {"a connection refused, bound", true, {}, true, false, false},
      {"cancelled before the first byte", false, Response{.stallBeforeHeaders = true}, false, true,
       false},
      {"cancelled before the first byte, bound", true, Response{.stallBeforeHeaders = true}, false,
       true, false},
      {"cut off, unbound", false, Response{.body = content, .cutAfter = 100000}, false, false,
       false},
      {"cut off, bound", true, Response{.body = content, .cutAfter = 100000}, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    test_support::RemoveFile(app / "f.bin.bak");
    // Nothing listens on port 1 of the loopback address.
    Serve(c.refused ? "http://127.0.0.1:1/f.bin" : Server().url("/f.bin"), "", c.bound, content);
    Server().on("HEAD", "/f.bin", Response{.body = content});
    Server().on("GET", "/f.bin", c.get);
    if (c.cancelAtGet)
      During([] { return Server().count("GET", "/f.bin") > 0; }, [this] { Click(); });
    Click();
    const std::vector<std::string> asked = {Question("f.bin"), kSuccess};
    EXPECT_EQ(Messages(), c.cancelAtGet ? std::vector<std::string>{} : asked);
    EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    EXPECT_EQ(PathExists(app / "f.bin.bak"), c.kept);
  }
}

// A body without SIZEn and SHA256n, of a length neither its HEAD (404) nor its GET announces,
// is cut at MAXFILESIZE (2 GiB unless set): past that it is a failed download, never installed,
// and its work file goes. A bound body is held to its SIZEn instead.
TEST_F(FailedDownloadTest, ABodyNoHashBindsIsCutAtItsCap) {
  const std::string content(3000, 'u');
  const struct {
    const char* label;
    const char* lines;
    bool bound;
    bool installed;
  } cases[] = {
      {"a cap below the body", "MAXFILESIZE=1000\n", false, false},
      {"a cap above the body", "MAXFILESIZE=5000\n", false, true},
      {"a cap of exactly the body", "MAXFILESIZE=3000\n", false, true},
      {"no cap of its own", "MAXFILESIZE=0\n", false, true},
      {"the default cap", "", false, true},
      {"a bound body under a lower cap", "MAXFILESIZE=1000\n", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    Serve(Server().url("/f.bin"), c.lines, c.bound, content);
    Server().on("HEAD", "/f.bin", Response{.status = 404, .reason = "Not Found"});
    Server().on("GET", "/f.bin",
                Response{.body = content, .contentLength = false, .closeAfter = true});
    Click();
    if (c.installed) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
      EXPECT_TRUE(ReadFile(app / "f.bin") == content);
    } else {
      EXPECT_EQ(Messages(), (std::vector<std::string>{Question("f.bin"), kSuccess}));
      EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    }
    EXPECT_FALSE(PathExists(app / "f.bin.bak"));
  }
}

}  // namespace
