#pragma once
// Cookies kept in memory for one or more HTTP clients, which may work on different threads: a
// cookie that one of them receives goes with every request that any of them starts afterwards.
#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

class TCookieStore {
 public:
  TCookieStore();
  ~TCookieStore();
  TCookieStore(const TCookieStore&) = delete;
  TCookieStore& operator=(const TCookieStore&) = delete;

  // For CURLOPT_SHARE; lives as long as the store.
  CURLSH* handle() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  // libcurl locks each kind of shared data on its own, sometimes two kinds at once.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* share_ = nullptr;
};
