// File names the way a list's URLs end with them: Chinese, blanks and the punctuation a URL path
// takes as it is. Each client sends the bytes above 0x7F and the blanks as %XX (libcurl in lower
// case, WinHTTP in upper), a server that decodes %XX in the path, as nginx and every CDN do, is
// asked for the name itself, and the updater installs the file under that same name.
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

// The name as a request target spells it: the bytes above 0x7F and the blanks as %XX.
std::string Spelt(const std::string& name, const char* hexDigits) {
  std::string out = "/";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && c != ' ') {
      out += c;
      continue;
    }
    out += '%';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The target as a server reads it before it looks for the file.
std::string Decoded(const std::string& target) {
  std::string out;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 &&
        HexValue(target[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
      i += 2;
      continue;
    }
    out += target[i];
  }
  return out;
}

bool OnTheWireAsRfc3986Allows(const std::string& target) {
  for (const char c : target)
    if (static_cast<unsigned char>(c) >= 0x80 || c == ' ') return false;
  return true;
}

class UrlNameTest : public RunTest {};

TEST_F(UrlNameTest, ChineseBlanksAndPunctuationReachTheServerEncodedAndInstallUnderTheirName) {
  const std::vector<std::string> names = {
      "使用说明.txt",           // the vendor's first wall
      "read me.txt",            // a blank, which libcurl refuses as it is
      " 开头有空格.dat",        // a blank first: after the '/', nothing trims it
      "报告 (最终版) 2.0.doc",  // Chinese, blanks and parentheses
      "!$&',;=@~-_.bin",        // what a URL path takes as it is
  };
  WriteConfig("/list.ini", "1.0");
  UpdateList list("2.0");
  for (const std::string& name : names) {
    WriteFile(app / name, "old " + name);
    list.File(Server().url("/" + name), "2.0");
    // Either spelling of the hex digits, as a server that decodes them would find the file.
    Server().file(Spelt(name, "0123456789abcdef"), "new " + name);
    Server().file(Spelt(name, "0123456789ABCDEF"), "new " + name);
  }
  Server().file("/list.ini", list.Text());

  Click();

  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  for (const std::string& name : names) EXPECT_EQ(ReadFile(app / name), "new " + name) << name;
  std::vector<std::string> asked;
  for (const auto& request : Server().requests()) {
    if (request.method != "GET" || request.target == "/list.ini") continue;
    EXPECT_TRUE(OnTheWireAsRfc3986Allows(request.target)) << request.target;
    asked.push_back(Decoded(request.target).substr(1));
  }
  EXPECT_EQ(asked, names);
}

}  // namespace
