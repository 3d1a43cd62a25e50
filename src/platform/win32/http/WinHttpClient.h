#pragma once
// The engine's HTTP client on WinHTTP: each request runs on a worker, while the caller's thread
// writes the body to the stream, fires the work events and dispatches its messages, so that a
// handler may cancel the request from there.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/HttpClient.h"
#include "platform/win32/http/BodyQueue.h"
#include "platform/win32/http/SessionSource.h"

class TWinHttpClient : public THttpClient {
 public:
  explicit TWinHttpClient(std::shared_ptr<TSessionSource> sessions)
      : sessions_(std::move(sessions)) {}

  void Head(const std::string& url) override;
  void Get(const std::string& url, TStream& stream) override;
  void Disconnect() override;
  void Interrupt() override;

 private:
  struct TTransfer;

  void Perform(const std::string& url, TStream* stream);
  // The next URL to go to after a redirect that is followed, or nothing when done.
  std::optional<std::string> PerformOnce(const std::string& url, TStream* stream);
  void Pump(TTransfer& t, TStream* stream);
  void Deliver(TTransfer& t, TStream* stream);
  win32::THttpSettings Settings() const;
  std::shared_ptr<const win32::TWinHttpSession> Session(const TTransfer& t) const;
  std::shared_ptr<const win32::TWinHttpSession> SessionPickedByScript(const TTransfer& t) const;
  win32::TRequestExtras Extras(const std::shared_ptr<TBodyQueue>& queue, bool head) const;

  std::shared_ptr<TSessionSource> sessions_;
  bool disconnect_ = false;
  std::atomic<bool> interrupted_{false};
  std::mutex currentMutex_;  // guards current_, which Interrupt reaches from any thread
  std::shared_ptr<win32::TWinHttpRequests> current_;
  std::shared_ptr<TBodyQueue> queue_;
};
