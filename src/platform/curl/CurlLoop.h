#pragma once
// Runs one libcurl transfer on a multi handle from the Qt event loop: a socket notifier for
// each socket libcurl waits on and a timer for its timeouts. libcurl works only when the
// event loop hands it an event, so the loop never runs inside libcurl and the window stays
// responsive whatever the server does.
#include <curl/curl.h>

#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CurlLoop {
 public:
  // Adds `easy` to `multi`; the transfer starts at the event loop's next turn.
  CurlLoop(CURLM* multi, CURL* easy);
  // Removes the easy handle, which stops an unfinished transfer and closes its connection.
  ~CurlLoop();
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // The transfer's result once it has ended.
  std::optional<CURLcode> Result() const { return result_; }
  // Frees the notifiers of sockets that libcurl has let go. Not from a notifier's handler.
  void Collect() { retired_.clear(); }

 private:
  struct Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  static int OnSocket(CURL* easy, curl_socket_t s, int what, void* self, void* socketData);
  static int OnTimer(CURLM* multi, long timeoutMs, void* self);
  void WatchSocket(curl_socket_t s, int what);
  void Act(curl_socket_t s, int events);

  CURLM* multi_;
  CURL* easy_;
  QTimer timer_;
  std::map<curl_socket_t, Watch> watches_;
  // Notifiers let go while one of them may be emitting; freed by Collect.
  std::vector<std::unique_ptr<QSocketNotifier>> retired_;
  std::optional<CURLcode> result_;
};
