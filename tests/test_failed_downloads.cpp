// What a failed download leaves: a work file that no later run could continue goes. Built for
// Windows as well; no case differs there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace
