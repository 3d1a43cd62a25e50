#include "platform/curl/CurlHolder.h"

#include <mutex>
#include <stdexcept>

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("libcurl could not be initialised");
  });
}

}  // namespace

CurlHolder::CurlHolder(std::shared_ptr<TCookieStore> cookies) {
  GlobalInitOnce();
  cookies_ = cookies ? std::move(cookies) : std::make_shared<TCookieStore>();
  newHandles();
}

void CurlHolder::newHandles() {
  // The multi handle keeps the connection pool, so it is renewed with the easy handle.
  multi_.reset(curl_multi_init());
  if (!multi_) throw std::runtime_error("libcurl: no multi handle");
  easy_.reset(curl_easy_init());
  if (!easy_) throw std::runtime_error("libcurl: no easy handle");
  curl_easy_setopt(easy_.get(), CURLOPT_SHARE, cookies_->handle());
  // An empty name turns the cookie engine on without reading or writing any file.
  curl_easy_setopt(easy_.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, error_.data());
  curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get());
}

void CurlHolder::setHeaders(const std::string* lines, std::size_t count) {
  curl_slist* list = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    curl_slist* next = curl_slist_append(list, lines[i].c_str());
    if (!next) {
      curl_slist_free_all(list);
      throw std::runtime_error("libcurl: out of memory for request headers");
    }
    list = next;
  }
  curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, list);
  headers_.reset(list);
}

void CurlHolder::reconnect() {
  // Cookies live in their store, so they outlast the easy handle and its connections.
  easy_.reset();
  multi_.reset();
  newHandles();
}
