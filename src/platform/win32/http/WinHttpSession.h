#pragma once
// A WinHTTP session: its proxy, its time limits, and the cookies it keeps in memory, apart
// from every other session.
#include <memory>
#include <string>

#include "platform/win32/http/CaBundle.h"
#include "platform/win32/http/ProxyChoice.h"
#include "platform/win32/http/WinHttpHandle.h"

namespace win32 {

struct THttpSettings {
  std::string userAgent = "updater";
  // Empty: the system's settings (the current user's script or proxy, else WinHTTP's default,
  // which honours http_proxy under Wine). "DIRECT": no proxy. Otherwise "http://host:port",
  // with "user:password@" before the host when the proxy asks for credentials.
  std::string proxy;
  // Follow at most five redirects, never from https to http; otherwise none.
  bool followRedirects = false;
  // A request silent this long fails (0: it waits as long as the server takes).
  unsigned stallSeconds = 0;
  // Bodies arrive at most this fast (0: no cap).
  unsigned long long maxBytesPerSecond = 0;
  // The absolute path of a PEM bundle whose authorities alone are trusted for https; empty:
  // the system's store.
  std::string caFile;
};

// The session handle, shared by its requests (a cancelled request may end after its caller).
class TWinHttpSession {
 public:
  // Through `proxy`. Throws TWin32Error when WinHTTP cannot open a session or the CA file
  // cannot be read.
  TWinHttpSession(THttpSettings settings, const TProxyChoice& proxy);

  HINTERNET Get() const { return handle_->Get(); }
  const THttpSettings& Settings() const { return settings_; }
  std::shared_ptr<TWinHttpHandle> Shared() const { return handle_; }
  // The CA file's authorities, or null for the system's store.
  std::shared_ptr<const TCaBundle> CaBundle() const { return caBundle_; }
  // The proxy its requests go through ("host:port"), for what a failure says; empty when
  // none is named (direct, or WinHTTP's default).
  const std::string& ProxyName() const { return proxyName_; }

 private:
  THttpSettings settings_;
  std::shared_ptr<TWinHttpHandle> handle_;
  std::shared_ptr<const TCaBundle> caBundle_;
  std::string proxyName_;
};

}  // namespace win32
