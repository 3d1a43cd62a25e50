// MAXRATE caps downloads without changing what arrives: every kind of download still ends,
// whole. How close the time comes to the cap is measured in bench/ (max_rate), not here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ConnectionDropper.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

using test_support::ConnectionDropper;
using test_support::kSuccess;
using test_support::ReadFile;
using test_support::RemoveFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

class RateCapTest : public RunTest {};

TEST_F(RateCapTest, CappedDownloadsArriveWhole) {
  std::string content(400000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 / 7);
  const struct {
    const char* name;
    bool hashed;
    std::size_t leftover;  // bytes an earlier run left in NAME.bak
  } cases[] = {
      {"a plain file", false, 0},
      {"a hashed file", true, 0},
      {"a resumed file", true, 150000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    WriteFile(app / "f.bin", "old f");
    RemoveFile(app / "f.bin.bak");
    if (c.leftover) WriteFile(app / "f.bin.bak", content.substr(0, c.leftover));
    Server().on("HEAD", "/f.bin", Response{.body = content});
    Server().on(
        "GET", "/f.bin",
        c.leftover
            ? Response{.status = 206,
                       .reason = "Partial Content",
                       .headers = {{"Content-Range", "bytes " + std::to_string(c.leftover) + "-" +
                                                         std::to_string(content.size() - 1) + "/" +
                                                         std::to_string(content.size())}},
                       .body = content.substr(c.leftover)}
            : Response{.body = content});
    UpdateList list("2.0");
    list.File(Server().url("/f.bin"));
    if (c.hashed)
      list.Key("SIZE", std::to_string(content.size())).Key("SHA256", Sha256Hex(content));
    Server().file("/list.ini", list.Text());
    // 2000 KB/s: the file takes a fraction of a second, in many capped steps.
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
                                      "\nMAXRATE=2000\n[INFO]\nVERSION=1.0\n");
    ConnectionDropper guard(nullptr, std::chrono::seconds(20));  // ends a run that would hang
    Click();
    EXPECT_FALSE(guard.TimedOut()) << "the capped download never ended";
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(ReadFile(app / "f.bin") == content);
  }
}

}  // namespace
