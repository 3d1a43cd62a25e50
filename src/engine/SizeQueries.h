#pragma once
// Asks the server for many files' sizes, a few at once, each on a connection of its own: a
// list of hundreds of small files otherwise waits out hundreds of round trips one by one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/HttpClient.h"

class TEventPump;

struct TSizeAnswer {
  std::optional<int64_t> length;       // the response's Content-Length (-1: none); unset on failure
  std::string status;                  // the status line, or why the query failed; empty if unasked
  std::vector<std::string> redirects;  // each redirect followed on the way
};

class TSizeQueries {
 public:
  // How many queries are under way at most: as many connections as a browser opens to one
  // host and then some, which servers take; a list of small files waits on its round trips.
  static constexpr std::size_t kParallel = 8;

  // The queries go out on clients from `clients`, which share their cookies as one client
  // would keep them, on threads from `events`.
  TSizeQueries(std::vector<std::string> urls, std::string caFile, THttpClients& clients,
               TEventPump& events);
  ~TSizeQueries();
  TSizeQueries(const TSizeQueries&) = delete;
  TSizeQueries& operator=(const TSizeQueries&) = delete;

  // Called before query `index` on the client that makes it, from that client's thread.
  void SetPrepare(std::function<void(THttpClient&, std::size_t index)> prepare) {
    prepare_ = std::move(prepare);
  }
  // Runs every query and returns once all have ended or Cancel has stopped them. The calling
  // thread's event loop runs meanwhile, so the window answers the user.
  void Run();
  // From the thread that called Run (an event handler during it): no query starts after it,
  // and those under way stop at once.
  void Cancel();
  // By URL index; a query that never ran (after a cancel) has no length and no status.
  const std::vector<TSizeAnswer>& Answers() const { return answers_; }

 private:
  void Work();
  TSizeAnswer Ask(THttpClient& client, const std::string& url) const;

  const std::vector<std::string> urls_;
  const std::string caFile_;
  // One store for all the queries, as one client would keep: a cookie that an answer sets goes
  // with every query started after it.
  const std::function<std::unique_ptr<THttpClient>()> newClient_;
  TEventPump& events_;
  std::vector<TSizeAnswer> answers_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::vector<THttpClient*> clients_;  // the workers' clients, for Cancel
  std::function<void(THttpClient&, std::size_t)> prepare_;
};
