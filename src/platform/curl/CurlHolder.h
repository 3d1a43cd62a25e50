#pragma once
// Owns one libcurl easy handle with the things whose lifetime must match it: the request
// header list, the error buffer, the multi handle that runs it and keeps its connections,
// and the store that keeps this client's cookies.
#include <curl/curl.h>

#include <array>
#include <memory>
#include <string>

#include "platform/curl/CookieStore.h"

struct CurlMultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

class CurlHolder {
 public:
  // Keeps cookies in `cookies`, or in a store of its own when that is null.
  explicit CurlHolder(std::shared_ptr<TCookieStore> cookies = nullptr);
  CurlHolder(const CurlHolder&) = delete;
  CurlHolder& operator=(const CurlHolder&) = delete;

  CURL* handle() const { return easy_.get(); }
  CURLM* multi() const { return multi_.get(); }
  char* errorBuffer() { return error_.data(); }
  // Replaces the request headers; the list lives as long as the holder.
  void setHeaders(const std::string* lines, std::size_t count);
  // Drops the easy and the multi handle and with them every open connection; cookies stay
  // in the store. Never while the easy handle is added to the multi handle.
  void reconnect();

 private:
  void newHandles();

  // Declared so that the easy handle goes first, then the multi, then the cookies.
  std::shared_ptr<TCookieStore> cookies_;
  std::unique_ptr<CURLM, CurlMultiDeleter> multi_;
  std::unique_ptr<CURL, CurlEasyDeleter> easy_;
  std::unique_ptr<curl_slist, CurlSlistDeleter> headers_;
  std::array<char, CURL_ERROR_SIZE> error_{};
};
