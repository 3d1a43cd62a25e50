#include "platform/curl/CookieStore.h"

#include <stdexcept>

TCookieStore::TCookieStore() : share_(curl_share_init()) {
  if (!share_) throw std::runtime_error("libcurl: no share handle for cookies");
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TCookieStore::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TCookieStore::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

TCookieStore::~TCookieStore() {
  curl_share_cleanup(share_);
}

void TCookieStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<TCookieStore*>(self)->locks_[static_cast<std::size_t>(data)].lock();
}

void TCookieStore::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<TCookieStore*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
}
