// Update runs against a server that answers badly: broken status lines, lying lengths, odd
// encodings, interim responses, oversized headers, redirects and silence. Each run ends in a
// clear outcome and installs nothing that did not arrive whole.
#include <gtest/gtest.h>

#include <optional>

#include "platform/posix/Files.h"
#include "support/ConnectionDropper.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::ConnectionDropper;
using test_support::kNoList;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Text;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

const std::string kFailed = Question("f.bin");

// "new content" as `gzip -n` writes it.
const std::string kGzipped(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x4b\x2d\x57\x48\xce\xcf\x2b\x49\xcd\x2b\x01"
    "\x00\x7b\xe0\xf6\x50\x0b\x00\x00\x00",
    31);

// A whole response of 1 MiB of headers before a 5-byte body: one line, or many.
std::string HugeHeaderLine() {
  return "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') +
         "\r\nContent-Length: 5\r\n\r\nhello";
}
std::string ManyHeaderLines() {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; head.size() < (1u << 20); ++i)
    head += "X-Pad-" + std::to_string(i) + ": " + std::string(100, 'b') + "\r\n";
  return head + "Content-Length: 5\r\n\r\nhello";
}

class HostileServerTest : public WindowTest {
 protected:
  // A newer list naming f.bin, then b.txt which the server always serves well.
  void ServeUpdate() {
    Server().on("*", "/list.ini",
                Response{.body = UpdateList("2.0")
                                     .File(Server().url("/f.bin"))
                                     .File(Server().url("/b.txt"))
                                     .Text()});
    Server().file("/b.txt", "new b");
    WriteConfig("/list.ini", "1.0");
    WriteFile(app / "f.bin", "old f");
    WriteFile(app / "b.txt", "old b");
  }
  void StartClean() {
    WindowTest::StartClean();
    DeleteFile(app / "f.bin.bak");
  }
  // Clicks and checks that the run ended by itself, not by the dropper.
  void ClickBounded() {
    ConnectionDropper guard;
    Click();
    EXPECT_FALSE(guard.TimedOut()) << "the run hung until its connections were dropped";
  }
};

struct FileCase {
  const char* name;
  Response get;
  // The answer to the size query; without one the GET's response answers it too.
  std::optional<Response> head;
};

void Serve(const FileCase& c) {
  Server().on(c.head ? "GET" : "*", "/f.bin", c.get);
  if (c.head) Server().on("HEAD", "/f.bin", *c.head);
}

TEST_F(HostileServerTest, AFileResponseThatIsBrokenOrIncompleteIsNeverInstalled) {
  const Response plain{.body = "new f"};
  const FileCase cases[] = {
      {"garbage status line", {.raw = "HTTX/9 banana\r\n\r\nhello"}},
      {"no status line at all", {.raw = "just some bytes\r\n"}},
      {"binary garbage", {.raw = std::string("\x00\xff\x13\r\n\x80\x00zz\r\n\r\n", 12)}},
      {"status code not a number", {.raw = "HTTP/1.1 2x0 OK\r\nContent-Length: 5\r\n\r\nhello"}},
      {"Content-Length -5",
       {.headers = {{"Content-Length", "-5"}}, .body = "hello", .contentLength = false},
       plain},
      {"Content-Length of text",
       {.headers = {{"Content-Length", "five"}}, .body = "hello", .contentLength = false},
       plain},
      {"Content-Length far beyond the body",
       {.headers = {{"Content-Length", "99999999999999"}},
        .body = "hello",
        .contentLength = false,
        .closeAfter = true},
       plain},
      {"chunked body that breaks off",
       {.body = std::string(100000, 'c'), .chunked = true, .cutAfter = 5000}},
      {"chunk size that is not hex",
       {.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nZZ\r\nxx"}},
      // Both framings given: whichever is right, the bytes do not match what was announced.
      {"chunked with a Content-Length",
       {.headers = {{"Content-Length", "1000"}}, .body = "hello", .chunked = true},
       plain},
      {"one 1 MiB header line", {.raw = HugeHeaderLine()}},
      {"1 MiB of header lines", {.raw = ManyHeaderLines()}},
      {"redirect to file:///etc/passwd",
       {.status = 302,
        .reason = "Found",
        .headers = {{"Location", "file:///etc/passwd"}},
        .body = "root:x:0:0"}},
      {"2xx with a Location",
       {.headers = {{"Location", "file:///etc/passwd"}}, .body = "root:x:0:0"}},
      {"server error", {.status = 500, .reason = "Oops", .body = "root:x:0:0"}},
      {"size query announcing 99999999999999 bytes", plain,
       Response{.headers = {{"Content-Length", "99999999999999"}}, .contentLength = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    ServeUpdate();
    Serve(c);
    ClickBounded();

    EXPECT_EQ(Messages(), (std::vector<std::string>{kFailed, kSuccess}));
    if (!dialogs.empty()) {
      EXPECT_EQ(dialogs[0].Kind, TDialogKind::YesNo);
    }
    EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    EXPECT_EQ(ReadFile(app / "b.txt"), "new b");  // the next file is not disturbed
    EXPECT_FALSE(PathExists(app / "f.bin.del"));
    // Whatever was left behind never holds an error body.
    EXPECT_EQ(ReadFile(app / "f.bin.bak").find("root:"), std::string::npos);
  }
}

// The size query announces 102400 bytes; each of these GET answers delivers fewer, and says so
// only through the announcement, or not at all.
TEST_F(HostileServerTest, ADownloadShorterThanAnnouncedIsNeverInstalled) {
  const Response announced{.headers = {{"Content-Length", "102400"}}, .contentLength = false};
  const std::string part(10240, 'p');
  const FileCase cases[] = {
      {"HTTP/1.1 without a length, closed cleanly",
       {.body = part, .contentLength = false, .closeAfter = true}},
      {"HTTP/1.0 without a length",
       {.raw = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + part}},
      {"204 No Content", {.raw = "HTTP/1.1 204 No Content\r\n\r\n"}},
      {"206 Partial Content",
       {.status = 206,
        .reason = "Partial Content",
        .headers = {{"Content-Range", "bytes 0-99/102400"}},
        .body = std::string(100, 'p')}},
      {"205 Reset Content", {.status = 205, .reason = "Reset Content", .body = ""}},
      {"a complete chunked body", {.body = part, .chunked = true}},
      {"a Content-Length of 500 and 500 bytes", {.body = std::string(500, 'p')}},
  };
  for (FileCase c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    ServeUpdate();
    c.head = announced;
    Serve(c);
    ClickBounded();

    EXPECT_EQ(Messages(), (std::vector<std::string>{kFailed, kSuccess}));
    EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
  }
  // The whole announced body, however it is framed, is installed.
  for (const bool chunked : {false, true}) {
    StartClean();
    ServeUpdate();
    const std::string whole(102400, 'w');
    Serve({"whole", {.body = whole, .contentLength = !chunked, .chunked = chunked}, announced});
    ClickBounded();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(ReadFile(app / "f.bin"), whole);
  }
}

struct InstalledCase {
  const char* name;
  FileCase file;
  std::string installed;
  // The overall bar's range: the announced sizes of f.bin and of b.txt (5), unknown ones left out.
  int majorMax;
};

TEST_F(HostileServerTest, OddButWholeFileResponsesAreInstalledAsSent) {
  const Response plain{.body = "new f"};
  const InstalledCase cases[] = {
      // The length frames the message: what follows it does not belong to the file.
      {"body longer than its Content-Length",
       {"", {.headers = {{"Content-Length", "5"}}, .body = "helloEXTRA", .contentLength = false}},
       "hello",
       10},
      {"gzip-encoded body",
       {"", {.headers = {{"Content-Encoding", "gzip"}}, .body = kGzipped}},
       kGzipped,
       36},
      {"100 Continue before the 200",
       {"",
        {.raw = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}},
       "hello",
       10},
      // The interim responses' headers, a length among them, are forgotten.
      {"two 1xx with headers before the 200",
       {"",
        {.raw = "HTTP/1.1 100 Continue\r\nContent-Length: 999\r\n\r\n"
                "HTTP/1.1 103 Early Hints\r\nLink: </x.css>; rel=preload\r\n\r\n"
                "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}},
       "hello",
       10},
      // Too long to be a length: the body runs until the server closes.
      {"overflowing Content-Length",
       {"",
        {.headers = {{"Content-Length", "99999999999999999999"}},
         .body = "new f",
         .contentLength = false,
         .closeAfter = true}},
       "new f",
       5},
      {"size query with Content-Length -5",
       {"", plain, Response{.headers = {{"Content-Length", "-5"}}, .contentLength = false}},
       "new f",
       5},
      {"size query with Content-Length of text",
       {"", plain, Response{.headers = {{"Content-Length", "five"}}, .contentLength = false}},
       "new f",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    ServeUpdate();
    Serve(c.file);
    ClickBounded();

    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(ReadFile(app / "f.bin"), c.installed);
    EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
    EXPECT_FALSE(PathExists(app / "f.bin.del"));
    EXPECT_EQ(form->pgbMajor->maximum(), c.majorMax);
    EXPECT_GE(form->pgbMajor->value(), 0);
    EXPECT_LE(form->pgbMajor->value(), c.majorMax);
  }
}

struct ListCase {
  const char* name;
  Response list;
  // Empty: the run ends without a word, as after any list that could not be fetched.
  std::vector<std::string> messages;
};

TEST_F(HostileServerTest, AListResponseThatIsBrokenEndsTheRunBeforeAnyFile) {
  const ListCase cases[] = {
      {"garbage status line", {.raw = "HTTX/9 banana\r\n\r\n[INFO]\nVERSION=2.0\n"}, {kNoList}},
      {"one 1 MiB header line", {.raw = HugeHeaderLine()}, {kNoList}},
      {"1 MiB of header lines", {.raw = ManyHeaderLines()}, {kNoList}},
      {"redirect to file:///etc/passwd",
       {.status = 302, .reason = "Found", .headers = {{"Location", "file:///etc/passwd"}}},
       {kNoList}},
      {"Content-Length of text",
       {.headers = {{"Content-Length", "five"}}, .body = "[INFO]\n", .contentLength = false},
       {}},
      {"chunked body that breaks off",
       {.body = "[INFO]\nVERSION=2.0\n" + std::string(100000, ';'),
        .chunked = true,
        .cutAfter = 5000},
       {}},
      // Stored as sent, the compressed list holds no version.
      {"gzip-encoded list",
       {.headers = {{"Content-Encoding", "gzip"}}, .body = kGzipped},
       {kNoNewVersion}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    ServeUpdate();
    Server().on("*", "/list.ini", c.list);
    ClickBounded();

    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Server().count("GET", "/f.bin"), 0);
    EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    EXPECT_EQ(ReadFile(app / "list.ini").find("root:"), std::string::npos);
    EXPECT_EQ(ButtonText(), "升级");
    EXPECT_TRUE(form->isVisible());
    DeleteFile(app / "list.ini");
  }
}

TEST_F(HostileServerTest, AListBehindInterimResponsesIsRead) {
  const std::string list = UpdateList("2.0").File(Server().url("/f.bin")).Text();
  ServeUpdate();
  Server().on("*", "/list.ini",
              Response{.raw = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: " +
                              std::to_string(list.size()) + "\r\n\r\n" + list});
  Server().file("/f.bin", "new f");
  ClickBounded();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(ReadFile(app / "list.ini"), list);
  EXPECT_EQ(ReadFile(app / "f.bin"), "new f");
}

TEST_F(HostileServerTest, AGetThatNeverGetsHeadersCanBeCancelled) {
  const struct {
    const char* name;
    const char* target;
  } cases[] = {{"the list", "/list.ini"}, {"a file", "/f.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    ServeUpdate();
    Server().file("/f.bin", "new f");
    Server().on("GET", c.target, Response{.stallBeforeHeaders = true});
    During([&] { return Server().count("GET", c.target) > 0; }, [&] { Click(); });
    ClickBounded();

    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(ButtonText(), "升级");
    EXPECT_FALSE(form->Run().Running());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    EXPECT_EQ(ReadFile(app / "b.txt"), "old b");
  }
}

// A server that takes a HEAD and then drops the connection has answered badly: without the
// list's headers the run ends with the message, without a file's size it goes on. (A user who
// stops a HEAD that is never answered meets no message; see test_stop_anywhere.cpp.)
TEST_F(HostileServerTest, AHeadWhoseConnectionDropsIsABadAnswer) {
  const struct {
    const char* name;
    const char* target;
    std::vector<std::string> messages;
    const char* installed;
  } cases[] = {{"the list", "/list.ini", {kNoList}, "old f"},
               {"a file's size", "/f.bin", {kSuccess}, "new f"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    ServeUpdate();
    Server().file("/f.bin", "new f");
    Server().on("HEAD", c.target, Response{.stallBeforeHeaders = true});
    {
      ConnectionDropper drop([&] { return Server().count("HEAD", c.target) > 0; });
      Click();
      EXPECT_FALSE(drop.TimedOut());
    }
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(ReadFile(app / "f.bin"), c.installed);
  }
}

}  // namespace
