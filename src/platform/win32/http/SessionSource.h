#pragma once
// Where a client's WinHTTP session comes from: WinHTTP keeps cookies per session, so clients
// that share cookies share a session, one for each proxy their addresses go through, made anew
// only when the settings they were opened with change.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/win32/http/ProxyChoice.h"
#include "platform/win32/http/WinHttpHandle.h"
#include "platform/win32/http/WinHttpSession.h"

class TSessionSource {
 public:
  // The session for a request to `url` with `settings`, thread-safe. Where the user's settings
  // name a proxy auto-config script, the script picks the proxy; the first pick may wait for
  // the script, 10 s at most, after which the script is given up for these settings. Throws
  // TWin32Error when no session can be opened.
  std::shared_ptr<const win32::TWinHttpSession> For(const win32::THttpSettings& settings,
                                                    const std::string& url);

  // The same, at once, where no script is to be asked; null where one is.
  std::shared_ptr<const win32::TWinHttpSession> WithoutScript(const win32::THttpSettings& settings);

 private:
  // Takes new settings, and the user's proxy settings with them.
  void Refresh(const win32::THttpSettings& settings);
  bool AsksScript() const;
  win32::TProxyChoice Choose(const std::string& url);
  std::shared_ptr<const win32::TWinHttpSession> SessionThrough(const win32::TProxyChoice& choice);

  std::mutex mutex_;
  std::optional<win32::THttpSettings> settings_;
  win32::TUserProxy user_;
  // Fetches and keeps the script; opened at the first pick.
  std::shared_ptr<win32::TWinHttpHandle> resolver_;
  std::map<win32::TProxyChoice, std::shared_ptr<const win32::TWinHttpSession>> sessions_;
};
