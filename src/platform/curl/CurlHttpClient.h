#pragma once
// The HTTP client of a run on libcurl, driven from the Qt event loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/HttpClient.h"

class CurlHolder;
class QAbstractEventDispatcher;
class TCookieStore;

class TCurlHttpClient : public THttpClient {
 public:
  // Keeps its cookies in memory, apart from every other client's.
  TCurlHttpClient();
  // Keeps its cookies in `cookies`, shared with the other clients given the same store, on
  // any thread.
  explicit TCurlHttpClient(std::shared_ptr<TCookieStore> cookies);
  ~TCurlHttpClient() override;
  TCurlHttpClient(const TCurlHttpClient&) = delete;
  TCurlHttpClient& operator=(const TCurlHttpClient&) = delete;

  // Head and Get let the Qt event loop run while they wait.
  void Head(const std::string& url) override;
  void Get(const std::string& url, TStream& stream) override;
  void Disconnect() override;
  void Interrupt() override;

 private:
  // One request's state, shared with libcurl's callbacks.
  struct Transfer;

  static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);

  void Perform(const std::string& url, bool head, TStream* stream);
  // One request; returns where a redirect to follow leads, or nothing when the request ended.
  std::optional<std::string> PerformOnce(const std::string& url, bool head, TStream* stream);
  void Configure(Transfer& t, const std::string& url, bool head);
  void ConfigureProxy();
  // Runs the configured request until it ends or Disconnect stops it.
  void Run(Transfer& t);
  // Fires the events that the transfer's progress calls for.
  void Report(Transfer& t);

  std::unique_ptr<CurlHolder> curl_;
  bool inTransfer_ = false;
  bool abort_ = false;
  std::atomic<bool> interrupted_{false};
  // The event loop of the thread the client works on, which Interrupt wakes.
  QAbstractEventDispatcher* const dispatcher_;
};
