// USERAGENT in the vendor's Config.ini names the product to its server: every request of a run,
// the list's and each file's, HEAD and GET, says it instead of the client's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunFixture.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

using test_support::kSuccess;
using test_support::ReadFile;
using test_support::RunTest;
using test_support::Server;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

constexpr const char* kClientsOwn = "Mozilla/3.0 (compatible; Indy Library)";

class UserAgentTest : public RunTest {};

TEST_F(UserAgentTest, EveryRequestSaysTheVendorsUserAgent) {
  const struct {
    const char* what;
    std::string line;  // the [UPDATE] line of Config.ini, if any
    std::string sent;  // the User-Agent every request carries
  } cases[] = {
      {"no USERAGENT", "", kClientsOwn},
      {"an empty USERAGENT", "USERAGENT=\n", kClientsOwn},
      {"the vendor's product and version", "USERAGENT=ExampleApp/2.1 (updater)\n",
       "ExampleApp/2.1 (updater)"},
      {"Chinese text", "USERAGENT=示例软件/3.0\n", "示例软件/3.0"},
      // A control character could start a header of its own: the client's own is kept.
      {"a control character", "USERAGENT=ExampleApp/2.1\x01X-Injected: yes\n", kClientsOwn},
      {"a tab", "USERAGENT=ExampleApp\t2.1\n", kClientsOwn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    WriteFile(app / "a.txt", "old a");
    Server().file("/list.ini", UpdateList("2.0").File(Server().url("/a.txt")).Text());
    Server().file("/a.txt", "new a");
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      c.line + "[INFO]\nVERSION=1.0\n");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(ReadFile(app / "a.txt"), "new a");
    const auto requests = Server().requests();
    ASSERT_EQ(requests.size(), 4u);  // HEAD and GET of the list, HEAD and GET of a.txt
    for (const auto& r : requests) {
      EXPECT_EQ(r.header("User-Agent"), c.sent) << r.method << " " << r.target;
      EXPECT_EQ(r.header("X-Injected"), "") << r.method << " " << r.target;
    }
  }
}

// USERAGENT is the vendor's, as the list's address is: Updater.ini, the installation's own,
// cannot set it.
TEST_F(UserAgentTest, OnlyTheVendorsConfigIniSetsIt) {
  WriteFile(app / "a.txt", "old a");
  Server().file("/list.ini", UpdateList("2.0").File(Server().url("/a.txt")).Text());
  Server().file("/a.txt", "new a");
  WriteConfig("/list.ini", "1.0");
  WriteFile(app / "Updater.ini", "[UPDATE]\nUSERAGENT=Installation/1.0\n");
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  ASSERT_FALSE(Server().requests().empty());
  for (const auto& r : Server().requests()) EXPECT_EQ(r.header("User-Agent"), kClientsOwn);
}

}  // namespace
