// Redirects are followed only where what arrives is checked before use: a file with a listed
// size and hash, and the list and its signature when the list is signed. Never more than five
// in a row, never from https to http, never to another scheme; everything else refuses them
// as before, and the names on disk come from the URLs as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CutOffRecord.h"
#include "support/MinisignSigner.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#ifndef _WIN32
#include "support/TlsFront.h"
#endif
#include "support/UpdateList.h"

using test_support::kNoList;
using test_support::kSuccess;
using test_support::MinisignSigner;
using test_support::PathExists;
using test_support::Question;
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
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kContent = std::string(20000, 'n') + " release 2.0";

const char* Reason(int status) {
  switch (status) {
    case 301:
      return "Moved Permanently";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
  }
  return "Found";
}

class RedirectTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    answerYes = false;  // a failed file ends the run at its question
  }

  // `hops` redirects with `status` from `first`, then `prefix`1, `prefix`2, ... to `last` (a
  // path on the same server, or a whole URL).
  static void Chain(const std::string& first, const std::string& prefix, int status, int hops,
                    const std::string& last) {
    for (int i = 0; i < hops; ++i) {
      const std::string next = i + 1 < hops ? prefix + std::to_string(i + 1) : last;
      Server().on("*", i == 0 ? first : prefix + std::to_string(i),
                  Response{.status = status,
                           .reason = Reason(status),
                           .headers = {{"Location", next}},
                           .body = "moved"});
    }
  }

  // Config.ini at 1.0 with a log, pointing at `listUrl`, with `extra` [UPDATE] lines.
  void Config(const std::string& listUrl, const std::string& extra = {}) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + listUrl + "\nLOGFILE=update.log\n" +
                                      extra + "[INFO]\nVERSION=1.0\n");
  }

  // A newer list naming f.bin at `url`, with or without its size and hash.
  static std::string ListFor(const std::string& url, bool hashed) {
    UpdateList list("2.0");
    list.File(url);
    if (hashed)
      list.Key("SIZE", std::to_string(kContent.size())).Key("SHA256", Sha256Hex(kContent));
    return list.Text();
  }

  void Fresh() {
    StartClean();
    WriteFile(app / "f.bin", "old f");
    RemoveFile(app / "f.bin.bak");
    RemoveFile(app / "update.log");
  }

  std::string Log() const { return ReadFile(app / "update.log"); }
};

TEST_F(RedirectTest, AFileIsFollowedToItsPlaceOnlyWhenItsSizeAndHashAreListed) {
  const struct {
    const char* name;
    bool hashed;
    int status;
    int hops;
    bool installed;
  } cases[] = {
      {"hashed, 302 once", true, 302, 1, true},
      {"hashed, 302 five times", true, 302, 5, true},
      {"hashed, 307 once", true, 307, 1, true},
      {"hashed, 307 five times", true, 307, 5, true},
      {"hashed, 301", true, 301, 1, true},
      {"hashed, 303", true, 303, 1, true},
      {"hashed, 308", true, 308, 1, true},
      {"hashed, 302 six times", true, 302, 6, false},
      {"hashed, 307 six times", true, 307, 6, false},
      {"not hashed, 302 once", false, 302, 1, false},
      {"not hashed, 307 once", false, 307, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Server().file("/cdn/blob", kContent);
    Chain("/rel/f.bin", "/r/", c.status, c.hops, "/cdn/blob");
    Server().file("/list.ini", ListFor(Server().url("/rel/f.bin"), c.hashed));
    Config(Server().url("/list.ini"));
    Click();

    if (c.installed) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
      EXPECT_TRUE(ReadFile(app / "f.bin") == kContent);
      // The size query and the download each took the chain once.
      EXPECT_EQ(Server().count("GET", "/cdn/blob"), 1);
      EXPECT_EQ(Server().count("HEAD", "/cdn/blob"), 1);
      EXPECT_THAT(Log(), HasSubstr("redirect " + std::to_string(c.status) + " " +
                                   Server().url("/rel/f.bin") + " -> " +
                                   Server().url(c.hops > 1 ? "/r/1" : "/cdn/blob")));
    } else {
      EXPECT_EQ(Messages(), std::vector<std::string>{Question("f.bin")});
      EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
      EXPECT_EQ(Server().count("GET", "/cdn/blob"), 0);
      EXPECT_EQ(Server().count("GET", "/r/5"), c.hashed ? 1 : 0);
      // Unbound, the redirect is refused at once; bound, the chain runs out.
      if (c.hashed) {
        EXPECT_THAT(Log(), HasSubstr("more than 5 redirects"));
      } else {
        // No hop was taken (a note that one was refused may follow the status).
        EXPECT_THAT(Log(), Not(HasSubstr("redirect " + std::to_string(c.status) + " ")));
      }
    }
    // Installed, or asked about, under the name of the URL as written.
    EXPECT_FALSE(PathExists(app / "blob"));
  }
}

// A redirect that is not followed reads the same on every client: a 3xx says what it is, and a
// 2xx that points elsewhere is named a refused redirect.
TEST_F(RedirectTest, ARefusedRedirectReadsTheSameOnEveryClient) {
  const struct {
    const char* name;
    int status;
    const char* reason;
    std::string logged;
    std::string notLogged;
  } cases[] = {
      {"302, not hashed", 302, "Found", ": HTTP/1.1 302 Found", "302 Found (redirect refused)"},
      {"307, not hashed", 307, "Temporary Redirect", ": HTTP/1.1 307 Temporary Redirect",
       "Redirect (redirect refused)"},
      {"200 with a Location", 200, "OK", ": HTTP/1.1 200 OK (redirect refused)", "redirect 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Server().file("/cdn/blob", kContent);
    Server().on("*", "/rel/f.bin",
                Response{.status = c.status,
                         .reason = c.reason,
                         .headers = {{"Location", "/cdn/blob"}},
                         .body = "moved"});
    Server().file("/list.ini", ListFor(Server().url("/rel/f.bin"), false));
    Config(Server().url("/list.ini"));
    Click();

    EXPECT_EQ(Messages(), std::vector<std::string>{Question("f.bin")});
    EXPECT_EQ(Server().count("*", "/cdn/blob"), 0);
    EXPECT_THAT(Log(), HasSubstr(Server().url("/rel/f.bin") + c.logged));
    EXPECT_THAT(Log(), Not(HasSubstr(c.notLogged)));
  }
}

// The TLS front is built on OpenSSL, which the Windows build lacks.
#ifndef _WIN32
using test_support::TestCertificates;
using test_support::TlsFront;

TEST_F(RedirectTest, NoRedirectLeadsFromHttpsToHttpOrToAnotherScheme) {
  const TestCertificates certs;
  const TlsFront tls(Server().port(), certs.serverCert, certs.serverKey);
  const struct {
    const char* name;
    std::string location;
    bool installed;
    const char* logged;
  } cases[] = {
      {"https to https", tls.url("/cdn/f.bin"), true, "redirect 302 "},
      {"https to http", Server().url("/cdn/f.bin"), false, "from https to http refused"},
      {"to ftp", "ftp://127.0.0.1/cdn/f.bin", false, "redirect refused"},
      {"to file", "file:///etc/passwd", false, "redirect refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Server().file("/cdn/f.bin", kContent);
    Chain("/rel/f.bin", "/r/", 302, 1, c.location);
    Server().file("/list.ini", ListFor(tls.url("/rel/f.bin"), true));
    Config(tls.url("/list.ini"), "CAFILE=" + certs.caCert + "\n");
    Click();

    EXPECT_EQ(Messages(), std::vector<std::string>{c.installed ? kSuccess : Question("f.bin")});
    EXPECT_EQ(ReadFile(app / "f.bin") == kContent, c.installed);
    EXPECT_EQ(Server().count("GET", "/cdn/f.bin"), c.installed ? 1 : 0);
    EXPECT_THAT(Log(), HasSubstr(c.logged));
  }
}
#endif  // _WIN32

TEST_F(RedirectTest, OnlyASignedListAndItsSignatureAreFollowed) {
  const MinisignSigner vendor;
  const struct {
    const char* name;
    bool signedList;
    int hops;
    std::vector<std::string> messages;
  } cases[] = {
      {"signed, 302 once", true, 1, {kSuccess}},
      {"signed, 302 five times", true, 5, {kSuccess}},
      {"signed, 302 six times", true, 6, {kNoList}},
      {"unsigned, 302 once", false, 1, {kNoList}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RemoveFile(app / "list.ini");
    Server().file("/cdn/f.bin", kContent);
    const std::string list = ListFor(Server().url("/cdn/f.bin"), true);
    Server().file("/store/v2.ini", list);
    Server().file("/store/v2.ini.minisig", vendor.Sign(list, true).Text());
    // The list's address and its signature's, each the start of a chain.
    Chain("/rel/list.ini", "/l/", 302, c.hops, "/store/v2.ini");
    Chain("/rel/list.ini.minisig", "/s/", 302, c.hops, "/store/v2.ini.minisig");
    Config(Server().url("/rel/list.ini"),
           c.signedList ? "PUBLICKEY=" + vendor.PublicKeyLine() + "\n" : "");
    Click();

    EXPECT_EQ(Messages(), c.messages);
    const bool fetched = c.messages.front() == kSuccess;
    EXPECT_EQ(ReadFile(app / "f.bin") == kContent, fetched);
    EXPECT_EQ(Server().count("GET", "/store/v2.ini"), fetched ? 1 : 0);
    // The copy of the list is named after its address as written.
    EXPECT_FALSE(PathExists(app / "v2.ini"));
    if (fetched) {
      EXPECT_TRUE(PathExists(app / "list.ini"));
      EXPECT_EQ(Server().count("GET", "/store/v2.ini.minisig"), 1);
    }
    if (!c.signedList) {
      EXPECT_EQ(Server().count("*", "/store/v2.ini"), 0);
    }
  }
}

// A resumed download asks for the rest of the file at every hop, and the rest arrives.
TEST_F(RedirectTest, AResumeAsksForTheRestThroughRedirects) {
  Fresh();
  const std::size_t cut = 5000;
  WriteFile(app / "f.bin.bak", kContent.substr(0, cut));
  WriteFile(app / kEntriesFileName, test_support::CutOffRecordText("f.bin", kContent));
  const std::string total = std::to_string(kContent.size());
  Server().on("HEAD", "/cdn/blob", Response{.body = kContent});
  Server().on("GET", "/cdn/blob",
              Response{.status = 206,
                       .reason = "Partial Content",
                       .headers = {{"Content-Range", "bytes " + std::to_string(cut) + "-" +
                                                         std::to_string(kContent.size() - 1) + "/" +
                                                         total}},
                       .body = kContent.substr(cut)});
  Chain("/rel/f.bin", "/r/", 307, 2, "/cdn/blob");
  Server().file("/list.ini", ListFor(Server().url("/rel/f.bin"), true));
  Config(Server().url("/list.ini"));
  Click();

  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_TRUE(ReadFile(app / "f.bin") == kContent);
  std::vector<std::string> ranges;
  for (const auto& r : Server().requests())
    if (r.method == "GET" && r.target != "/list.ini")
      ranges.push_back(r.target + " " + r.header("Range"));
  const std::string range = "bytes=" + std::to_string(cut) + "-";
  EXPECT_EQ(ranges, (std::vector<std::string>{"/rel/f.bin " + range, "/r/1 " + range,
                                              "/cdn/blob " + range}));
}

}  // namespace
