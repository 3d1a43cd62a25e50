#pragma once
// Which proxy a WinHTTP session goes through: the PROXY= key, the current user's Internet
// Options (a fixed proxy, or a proxy auto-config script that picks one per address), or
// WinHTTP's default.
#include <windows.h>
// after windows.h, which it needs
#include <winhttp.h>

#include <optional>
#include <string>
#include <tuple>

namespace win32 {

struct TProxyChoice {
  DWORD access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::wstring proxy;
  std::wstring bypass;

  bool operator==(const TProxyChoice&) const = default;
  bool operator<(const TProxyChoice& o) const {
    return std::tie(access, proxy, bypass) < std::tie(o.access, o.proxy, o.bypass);
  }
};

// The current user's Internet Options, as WinHTTP reads them. "Automatically detect settings"
// (WPAD) is left out on purpose: any host of the local network could answer it.
struct TUserProxy {
  TProxyChoice fixed;   // a fixed proxy, else WinHTTP's default
  std::wstring script;  // the auto-config script's address, or empty
};
TUserProxy ReadUserProxy();

// The choice for the PROXY= key: "" the user's fixed proxy or WinHTTP's default, "DIRECT" none,
// otherwise that proxy ("http://host:port", "http://user:password@host:port" or "host:port").
TProxyChoice KeyChoice(const std::string& proxyKey, const TUserProxy& user);

// The same with the user's settings read now, for a session that never asks a script.
TProxyChoice FixedChoice(const std::string& proxyKey);

// What the script at `script` picks for `url` (a proxy, or DIRECT), as WinHTTP evaluates it
// through `resolver`, a session of its own that keeps the script once fetched. Nothing when the
// script cannot be fetched or run.
std::optional<TProxyChoice> ScriptChoice(HINTERNET resolver, const std::wstring& script,
                                         const std::string& url);

}  // namespace win32
