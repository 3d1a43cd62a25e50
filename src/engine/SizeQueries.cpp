/*
 * Spreads HEAD requests over a few worker threads, each with a client of its own. The workers draw
 * indexes from the shared counter next_ and write only the answer of the index drawn, so answers_
 * needs no lock. The mutex guards clients_, through which Cancel interrupts requests under way.
 */
#include "engine/SizeQueries.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/EventPump.h"

TSizeQueries::TSizeQueries(std::vector<std::string> urls, std::string caFile, THttpClients& clients,
                           TEventPump& events)
    : urls_(std::move(urls)),
      caFile_(std::move(caFile)),
      newClient_(clients.NewCookieGroup()),
      events_(events),
      answers_(urls_.size()) {}

TSizeQueries::~TSizeQueries() = default;

void TSizeQueries::Run() {
  // No more threads than URLs: 3 URLs ask for 3 threads, 20 for 8.
  events_.RunThreadsBeside(std::min(kParallel, urls_.size()), [this] { Work(); });
}

void TSizeQueries::Cancel() {
  stopped_ = true;
  const std::lock_guard lock(mutex_);
  for (THttpClient* client : clients_) client->Interrupt();
}

void TSizeQueries::Work() {
  try {
    const std::unique_ptr<THttpClient> made = newClient_();  // no events: no progress shown
    THttpClient& client = *made;
    client.CAFile = caFile_;
    // Cancel reaches the client for as long as it lives.
    struct Listed {
      TSizeQueries& queries;
      THttpClient& client;
      Listed(TSizeQueries& q, THttpClient& c) : queries(q), client(c) {
        const std::lock_guard lock(queries.mutex_);
        queries.clients_.push_back(&client);
        // Cancel sets stopped_ before it takes the lock. A client listed too late for its loop
        // therefore sees the flag here.
        if (queries.stopped_) client.Interrupt();
      }
      // Runs before `made` frees the client, so Cancel finds no dangling pointer in the list.
      ~Listed() {
        const std::lock_guard lock(queries.mutex_);
        std::erase(queries.clients_, &client);
      }
    } listed(*this, client);
    std::vector<std::string> hops;
    client.OnRedirect = [&hops](const std::string& hop) { hops.push_back(hop); };
    for (std::size_t i = next_++; i < urls_.size() && !stopped_; i = next_++) {
      if (prepare_) prepare_(client, i);
      answers_[i] = Ask(client, urls_[i]);
      // Set after Ask, whose result replaces the whole slot; emptying hops keeps these redirects
      // out of the next answer.
      answers_[i].redirects = std::exchange(hops, {});
    }
  } catch (const std::exception&) {
    // no client: the queries it would have made stay unasked, and fail as such
  }
}

TSizeAnswer TSizeQueries::Ask(THttpClient& client, const std::string& url) const {
  TSizeAnswer answer;
  try {
    client.Head(url);
    answer.length = client.Response.ContentLength;
    answer.status = client.Response.ResponseText;
    client.Disconnect();  // each query on a connection of its own
  } catch (const std::exception& e) {
    // The failure stays in this answer, and the worker goes on to its next URL.
    answer.status = e.what();
  }
  return answer;
}
