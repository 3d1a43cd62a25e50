// The rules every HTTP client shares: which answers are followed, where a hop may lead, how a
// failure reads, and when a GET's work events come.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/HttpFailureText.h"
#include "core/RedirectPolicy.h"
#include "core/WorkPace.h"

namespace {

// Besides the five followed statuses, the rows hold their neighbours 300, 304, 305 and 306, plus
// 201, all with a Location: a test for "any 3xx" or "anything with a Location" would fail here. A
// 302 without a Location is not followed, and with handleRedirects off neither is one that has it.
TEST(RedirectPolicy, OnlyTheFiveRedirectStatusesWithALocationAreFollowed) {
  const struct {
    bool handleRedirects;
    long status;
    bool hasLocation;
    bool followed;
  } cases[] = {
      {true, 301, true, true},   {true, 302, true, true},   {true, 303, true, true},
      {true, 307, true, true},   {true, 308, true, true},   {true, 300, true, false},
      {true, 304, true, false},  {true, 305, true, false},  {true, 306, true, false},
      {true, 200, true, false},  {true, 201, true, false},  {true, 302, false, false},
      {true, 404, true, false},  {false, 302, true, false}, {false, 307, true, false},
      {false, 200, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FollowsRedirect(c.handleRedirects, c.status, c.hasLocation), c.followed)
        << c.handleRedirects << " " << c.status << " " << c.hasLocation;
}

// HopRefusal answers with the reason, which RedirectRefusedText can put at the end of its message.
// The scheme is compared whole and without regard to case: "httpx" is refused although it begins
// with "http", and "HTTPS" to "HTTP" still counts as a downgrade. Only that downgrade has its own
// wording; a target of another scheme, or an empty one, gets the general text.
TEST(RedirectPolicy, AHopStaysOnHttpOrHttpsAndNeverLeavesHttps) {
  const struct {
    std::string from;
    std::string to;
    // Empty means that the hop is allowed.
    std::string refusal;
  } cases[] = {
      {"http://a/x", "http://b/y", ""},
      {"http://a/x", "https://b/y", ""},
      {"https://a/x", "https://b/y", ""},
      {"HTTPS://a/x", "Https://b/y", ""},
      {"https://a/x", "http://b/y", "redirect from https to http refused"},
      {"HTTPS://a/x", "HTTP://b/y", "redirect from https to http refused"},
      {"http://a/x", "ftp://b/y", "redirect refused"},
      {"https://a/x", "ftp://b/y", "redirect refused"},
      {"http://a/x", "file:///etc/passwd", "redirect refused"},
      {"http://a/x", "javascript:alert(1)", "redirect refused"},
      {"http://a/x", "httpx://b/y", "redirect refused"},
      {"http://a/x", "", "redirect refused"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HopRefusal(c.from, c.to), c.refusal) << c.from << " " << c.to;
}

TEST(RedirectPolicy, TheNoteOfAHopHidesCredentials) {
  const std::string note = RedirectNote(302, "http://u:secret@a/x", "https://b/y");
  // With a start position of 0, rfind can match only at the very beginning, so this checks the
  // prefix.
  EXPECT_EQ(note.rfind("redirect 302 ", 0), 0u) << note;
  EXPECT_NE(note.find(" -> https://b/y"), std::string::npos) << note;
  EXPECT_EQ(note.find("secret"), std::string::npos) << note;
}

// The method strings bring their own trailing space, as "GET " does, because the texts set the URL
// right behind them. ProxyConnectText makes a prefix for the transport error: 403 names the
// proxy's answer, while 200 and 0 add nothing, so "timed out" stands alone. A 407 is put down to
// the proxy even without a CONNECT.
TEST(HttpFailureText, EachFailureNamesTheRequestAndWhatHappened) {
  const std::string url = "http://h/f.bin";
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {CancelledText(RequestMethod(true), url),
       "HEAD http://h/f.bin: cancelled before the server answered"},
      {CancelledText(RequestMethod(false), url),
       "GET http://h/f.bin: cancelled before the server answered"},
      {BusyText("GET ", url), "GET http://h/f.bin: the client is busy with another request"},
      {TooManyRedirectsText("GET ", url, 5), "GET http://h/f.bin: more than 5 redirects in a row"},
      {RedirectRefusedText("HEAD ", url, "HTTP/1.1 302 Found", "ftp://x/", "redirect refused"),
       "HEAD http://h/f.bin: HTTP/1.1 302 Found to ftp://x/: redirect refused"},
      {AnswerRefusedText("GET ", url, 404, "HTTP/1.1 404 Not Found", false),
       "GET http://h/f.bin: HTTP/1.1 404 Not Found"},
      {AnswerRefusedText("GET ", url, 407, "HTTP/1.1 407 Proxy Authentication Required", false),
       "GET http://h/f.bin: proxy answered HTTP/1.1 407 Proxy Authentication Required"},
      // A 2xx that points elsewhere is a redirect in disguise; a 3xx says so itself.
      {AnswerRefusedText("GET ", url, 200, "HTTP/1.1 200 OK", true),
       "GET http://h/f.bin: HTTP/1.1 200 OK (redirect refused)"},
      {AnswerRefusedText("GET ", url, 302, "HTTP/1.1 302 Found", true),
       "GET http://h/f.bin: HTTP/1.1 302 Found"},
      {AnswerRefusedText("HEAD ", url, 304, "HTTP/1.1 304 Not Modified", true),
       "HEAD http://h/f.bin: HTTP/1.1 304 Not Modified"},
      {TransportFailureText("GET ", url, ProxyConnectText(403) + "CONNECT refused"),
       "GET http://h/f.bin: proxy answered 403 to CONNECT: CONNECT refused"},
      {TransportFailureText("GET ", url, ProxyConnectText(200) + "timed out"),
       "GET http://h/f.bin: timed out"},
      {TransportFailureText("GET ", url, ProxyConnectText(0) + "no valid HTTP response"),
       "GET http://h/f.bin: no valid HTTP response"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(WorkPace, NewsFiresAtOnceAndQuietAtTheInterval) {
  // This is 256 below the wrap: start + 300 is 44, and only the unsigned difference 44 - start
  // gives 300 again. Comparing the tick values themselves would take the later one for the
  // earlier.
  const uint32_t start = 0xFFFFFF00u;  // the tick count wraps during the wait
  const uint32_t interval = TWorkPace::kIntervalMs;
  const struct {
    const char* name;
    uint32_t firedAfter;  // ms after start of the last event; with `reportedBytes`
    int64_t reportedBytes;
    uint32_t now;  // ms after start
    int64_t received;
    bool due;
  } cases[] = {
      {"nothing yet", 0, 0, 0, 0, false},
      {"first bytes", 0, 0, 1, 1, true},
      {"quiet, not yet", 0, 0, interval - 1, 0, false},
      {"quiet at the interval", 0, 0, interval, 0, true},
      {"bytes reported, quiet not long", 100, 10, 100 + interval - 1, 10, false},
      {"bytes reported, quiet long", 100, 10, 100 + interval, 10, true},
      {"more bytes", 100, 10, 101, 11, true},
  };
  for (const auto& c : cases) {
    TWorkPace pace(start);
    // Rows with two zeros skip this call, so they test a fresh pace, whose quiet time runs from
    // the start given to the constructor.
    if (c.firedAfter || c.reportedBytes) pace.Fired(start + c.firedAfter, c.reportedBytes);
    EXPECT_EQ(pace.Due(start + c.now, c.received), c.due) << c.name;
    // Asking Due must not count the new bytes as reported; that is left to Fired. In "more bytes"
    // 11 have come, yet Reported still says 10.
    EXPECT_EQ(pace.Reported(), c.reportedBytes) << c.name;
  }
  // A waiting client looks often enough that a due event is never late by half an interval.
  EXPECT_LE(TWorkPace::kLookMs * 2, TWorkPace::kIntervalMs);
  // An event that falls due just after a look waits for the next one, so the longest silence is
  // about the sum of both times. It has to stay under half a second.
  EXPECT_LT(TWorkPace::kIntervalMs + TWorkPace::kLookMs, 500u);
}

// An unknown length, -1, begins with a total of 0, the same as an empty body, so a listener never
// gets a negative size. The 1 << 40 row would come out as 0 if the size passed through 32 bits.
TEST(WorkPace, TheBeginEventCarriesTheAnnouncedSizeOrNothing) {
  const struct {
    int64_t contentLength;
    int64_t total;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {20000, 20000}, {int64_t{1} << 40, int64_t{1} << 40}};
  for (const auto& c : cases) EXPECT_EQ(TWorkPace::BeginTotal(c.contentLength), c.total);
}

}  // namespace
