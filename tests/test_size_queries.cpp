// The files' size queries: side by side, a few at a time, each on a connection of its own, and
// all stopped by one cancel.
#include <gtest/gtest.h>

#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "engine/SizeQueries.h"
#include "platform/curl/CurlClients.h"
#include "platform/qt/QtEventPump.h"
#include "support/ConnectionDropper.h"
#include "support/TestServer.h"

using test_support::ConnectionDropper;
using test_support::Response;
using test_support::Server;

namespace {

class SizeQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override { Server().reset(); }
};

TEST_F(SizeQueriesTest, EachAnswerBelongsToItsOwnFile) {
  const struct {
    std::string target;
    Response response;
    std::optional<int64_t> length;
    std::string status;
  } files[] = {
      {"/a.bin", Response{.body = std::string(5, 'a')}, 5, "HTTP/1.1 200 OK"},
      {"/b.bin", Response{.status = 404, .reason = "Not Found"}, std::nullopt, "404 Not Found"},
      {"/c.bin", Response{.body = std::string(70000, 'c')}, 70000, "HTTP/1.1 200 OK"},
      {"/d.bin", Response{.headers = {{"Content-Length", "x"}}}, -1, "HTTP/1.1 200 OK"},
      {"/e.bin", Response{.raw = "garbage"}, std::nullopt, "/e.bin"},
      {"/f.bin", Response{.body = ""}, 0, "HTTP/1.1 200 OK"},
      {"/g.bin", Response{.body = std::string(123, 'g')}, 123, "HTTP/1.1 200 OK"},
  };
  std::vector<std::string> urls;
  for (const auto& f : files) {
    Server().on("HEAD", f.target, f.response);
    urls.push_back(Server().url(f.target));
  }
  TCurlClients clients;
  TQtEventPump events;
  TSizeQueries queries(urls, "", clients, events);
  queries.Run();

  ASSERT_EQ(queries.Answers().size(), std::size(files));
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].target);
    EXPECT_EQ(queries.Answers()[i].length, files[i].length);
    EXPECT_NE(queries.Answers()[i].status.find(files[i].status), std::string::npos)
        << queries.Answers()[i].status;
  }
  // Every file once, each on a connection of its own.
  std::set<int> connections;
  for (const auto& r : Server().requests()) connections.insert(r.connection);
  EXPECT_EQ(Server().requests().size(), std::size(files));
  EXPECT_EQ(connections.size(), std::size(files));
}

TEST_F(SizeQueriesTest, AFewGoOutAtOnceAndOneCancelStopsThemAll) {
  std::vector<std::string> urls;
  for (int i = 0; i < 10; ++i) {
    const std::string target = "/f" + std::to_string(i);
    Server().on("HEAD", target, Response{.stallBeforeHeaders = true});
    urls.push_back(Server().url(target));
  }
  TCurlClients clients;
  TQtEventPump events;
  TSizeQueries queries(urls, "", clients, events);
  // Cancels once as many queries as may go out at once have reached the server.
  QTimer watch;
  bool cancelled = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!cancelled && Server().requests().size() >= TSizeQueries::kParallel) {
      cancelled = true;
      queries.Cancel();
    }
  });
  watch.start(5);
  const ConnectionDropper guard;  // would end the queries if the cancel did not
  queries.Run();

  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(guard.TimedOut()) << "the cancel did not stop the queries";
  // The server never answered: no more went out than the bound, and none after the cancel.
  EXPECT_EQ(Server().requests().size(), TSizeQueries::kParallel);
  std::size_t unasked = 0;
  for (const TSizeAnswer& answer : queries.Answers()) {
    EXPECT_FALSE(answer.length);
    unasked += answer.status.empty();
  }
  EXPECT_EQ(unasked, urls.size() - TSizeQueries::kParallel);
}

// The queries keep one cookie store, as one client would: a cookie that an answer sets goes with
// every query started after that answer, whichever connection carries it.
TEST_F(SizeQueriesTest, ACookieFromOneAnswerGoesWithEveryLaterQuery) {
  // /f1 answers at once; every other query is held until the server drops it. The first
  // drop comes once f1's worker has asked again (the query after the first round), the second
  // once each worker holds one of the last round: so every query from the second round on
  // starts after f1's answer, on every worker.
  constexpr std::size_t kRound = TSizeQueries::kParallel;
  std::vector<std::string> urls;
  for (std::size_t i = 1; i <= 2 * kRound + 1; ++i) {
    const std::string target = "/f" + std::to_string(i);
    Server().on("HEAD", target, Response{.stallBeforeHeaders = true});
    urls.push_back(Server().url(target));
  }
  Server().on("HEAD", "/f1", Response{.headers = {{"Set-Cookie", "id=42; Path=/"}}});
  TCurlClients clients;
  TQtEventPump events;
  TSizeQueries queries(urls, "", clients, events);
  QTimer watch;
  std::size_t drops = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (drops < 2 && Server().requests().size() == kRound + 1 + kRound * drops) {
      Server().dropConnections();
      ++drops;
    }
  });
  watch.start(5);
  const ConnectionDropper guard;  // would end the queries if the drops did not
  queries.Run();

  EXPECT_EQ(drops, 2u);
  EXPECT_FALSE(guard.TimedOut());
  EXPECT_EQ(queries.Answers()[0].length, 0);
  const auto requests = Server().requests();
  ASSERT_EQ(requests.size(), urls.size());
  std::set<int> connections;
  for (const auto& r : requests) {
    SCOPED_TRACE(r.target);
    connections.insert(r.connection);
    if (r.target == "/f1") {
      EXPECT_EQ(r.header("Cookie"), "");
    } else if (std::stoul(r.target.substr(2)) >= kRound + 1) {
      EXPECT_EQ(r.header("Cookie"), "id=42");
    }
  }
  EXPECT_EQ(connections.size(), urls.size());
}

}  // namespace
