/*
 * Turns libcurl's wishes into Qt objects and Qt's signals back into libcurl calls. The two static
 * callbacks only adjust the timer and the notifiers; when one of these fires, Act drives libcurl,
 * which may call back into WatchSocket or OnTimer before it returns. Act also picks up the
 * transfer's end in result_, and later events then do nothing.
 */
#include "platform/curl/CurlLoop.h"

#include <algorithm>
#include <stdexcept>
#include <string>

CurlLoop::CurlLoop(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlLoop::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlLoop::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  const CURLMcode rc = curl_multi_add_handle(multi_, easy_);
  if (rc != CURLM_OK) {
    // The destructor does not run when the constructor throws, so the callbacks that would reach
    // this object are taken off here.
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    throw std::runtime_error(std::string("libcurl: cannot start a transfer: ") +
                             curl_multi_strerror(rc));
  }
  timer_.start(0);  // whatever timeout libcurl asked for, the first step is due now
}

CurlLoop::~CurlLoop() {
  // libcurl tells which sockets it no longer waits on while the handle goes, so the
  // callbacks stay until after that.
  curl_multi_remove_handle(multi_, easy_);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, nullptr);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, nullptr);
}

int CurlLoop::OnSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
  static_cast<CurlLoop*>(self)->WatchSocket(s, what);
  return 0;
}

int CurlLoop::OnTimer(CURLM*, long timeoutMs, void* self) {
  QTimer& timer = static_cast<CurlLoop*>(self)->timer_;
  // libcurl must not be called from here; a 0 ms timer runs it at the loop's next turn.
  if (timeoutMs < 0) {
    timer.stop();
  } else {
    // The cap of one day, 86,400,000 ms, keeps the cast to int from overflowing.
    timer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
  }
  return 0;
}

void CurlLoop::WatchSocket(curl_socket_t s, int what) {
  if (what == CURL_POLL_REMOVE) {
    auto it = watches_.find(s);
    if (it == watches_.end()) return;
    // Act may be running inside the signal of one of these notifiers, so they are parked, not
    // destroyed. Disabling them first stops events for a descriptor number that may soon be closed
    // or reused.
    for (auto* n : {&it->second.read, &it->second.write}) {
      if (!*n) continue;
      (*n)->setEnabled(false);
      retired_.push_back(std::move(*n));
    }
    watches_.erase(it);
    return;
  }
  Watch& w = watches_[s];
  // A notifier is made when its direction is first wanted and then only switched: CURL_POLL_IN
  // followed by CURL_POLL_OUT leaves read in place but disabled.
  const auto enable = [&](std::unique_ptr<QSocketNotifier>& n, QSocketNotifier::Type type,
                          int event, bool on) {
    if (!n && !on) return;
    if (!n) {
      n = std::make_unique<QSocketNotifier>(s, type);
      QObject::connect(n.get(), &QSocketNotifier::activated, [this, s, event] { Act(s, event); });
    }
    n->setEnabled(on);
  };
  enable(w.read, QSocketNotifier::Read, CURL_CSELECT_IN,
         what == CURL_POLL_IN || what == CURL_POLL_INOUT);
  enable(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT,
         what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlLoop::Act(curl_socket_t s, int events) {
  if (result_) return;
  int running = 0;
  curl_multi_socket_action(multi_, s, events, &running);
  int left = 0;
  // libcurl reports the end of a transfer only through this queue, so it is emptied after every
  // step.
  while (const CURLMsg* m = curl_multi_info_read(multi_, &left)) {
    if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) result_ = m->data.result;
  }
}
