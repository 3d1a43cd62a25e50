// Sessions reused while their settings hold, one per proxy.
#include "platform/win32/SessionSource.h"

#include "platform/win32/SystemError.h"
#include "platform/win32/Utf16.h"

namespace {

// A script that does not answer within this long leaves the user's fixed proxy or the default.
constexpr int kScriptTimeoutMs = 10000;

// One differing field is enough for For to drop every session it holds.
bool Same(const win32::THttpSettings& a, const win32::THttpSettings& b) {
  return a.userAgent == b.userAgent && a.proxy == b.proxy &&
         a.followRedirects == b.followRedirects && a.stallSeconds == b.stallSeconds &&
         a.maxBytesPerSecond == b.maxBytesPerSecond && a.caFile == b.caFile;
}

// The script itself is fetched directly, as Windows does.
std::unique_ptr<win32::TWinHttpHandle> OpenResolver(const std::string& userAgent) {
  auto resolver = std::make_unique<win32::TWinHttpHandle>(
      WinHttpOpen(Utf8ToUtf16(userAgent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!*resolver) ThrowLastError("cannot open a WinHTTP session for the proxy script");
  // The limit applies separately to resolving, connecting, sending and receiving, so a fetch may
  // take longer than one limit in all.
  WinHttpSetTimeouts(resolver->Get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                     kScriptTimeoutMs);
  return resolver;
}

}  // namespace

std::shared_ptr<const win32::TWinHttpSession> TSessionSource::For(
    const win32::THttpSettings& settings, const std::string& url) {
  // Held to the end, through the proxy choice and the opening of a session, so two callers cannot
  // make two sessions for one choice; a slow script holds up the others.
  const std::lock_guard lock(mutex_);
  if (!settings_ || !Same(*settings_, settings)) {
    settings_ = settings;
    // Settings that name a proxy leave `user_` empty, so no script is consulted for them.
    user_ = settings.proxy.empty() ? win32::ReadUserProxy() : win32::TUserProxy{};
    // Clients that still hold an old session keep it alive through their shared pointer; new ones
    // start without its cookies.
    sessions_.clear();
  }
  const win32::TProxyChoice choice = Choose(url);
  std::shared_ptr<const win32::TWinHttpSession>& session = sessions_[choice];
  // If the constructor throws, the slot stays null and the next call for this choice tries again.
  if (!session) session = std::make_shared<const win32::TWinHttpSession>(settings, choice);
  return session;
}

win32::TProxyChoice TSessionSource::Choose(const std::string& url) {
  const win32::TProxyChoice fixed = win32::KeyChoice(settings_->proxy, user_);
  // A proxy in the settings wins over the script, and the resolver is opened only once a script is
  // needed.
  if (!settings_->proxy.empty() || user_.script.empty()) return fixed;
  if (!resolver_) resolver_ = OpenResolver(settings_->userAgent);
  // A script that yields no choice falls back to the fixed one.
  return win32::ScriptChoice(resolver_->Get(), user_.script, url).value_or(fixed);
}
