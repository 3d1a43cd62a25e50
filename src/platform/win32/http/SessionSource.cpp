// Sessions reused while their settings hold, one per proxy.
#include "platform/win32/http/SessionSource.h"

#include <thread>

#include "platform/win32/system/MessageWait.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace {

// A script that does not answer within this long leaves the user's fixed proxy or the default,
// for the rest of the run.
constexpr DWORD kScriptTimeoutMs = 10000;

bool Same(const win32::THttpSettings& a, const win32::THttpSettings& b) {
  return a.userAgent == b.userAgent && a.proxy == b.proxy &&
         a.followRedirects == b.followRedirects && a.stallSeconds == b.stallSeconds &&
         a.maxBytesPerSecond == b.maxBytesPerSecond && a.caFile == b.caFile;
}

// The script itself is fetched directly, as Windows does.
std::shared_ptr<win32::TWinHttpHandle> OpenResolver(const std::string& userAgent) {
  auto resolver = std::make_shared<win32::TWinHttpHandle>(
      WinHttpOpen(Utf8ToUtf16(userAgent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!*resolver) ThrowLastError("cannot open a WinHTTP session for the proxy script");
  WinHttpSetTimeouts(resolver->Get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                     kScriptTimeoutMs);
  return resolver;
}

struct TScriptAnswer {
  bool inTime = false;
  std::optional<win32::TProxyChoice> choice;  // none: the script could not be fetched or run
};

// Waits for the script's pick at most kScriptTimeoutMs: Wine's WinHTTP waits without end for a
// script that never comes, so the pick runs on a thread of its own, left behind when late.
TScriptAnswer PickInTime(std::shared_ptr<win32::TWinHttpHandle> resolver,
                         const std::wstring& script, const std::string& url) {
  struct TPick {
    TWakeEvent done;
    std::optional<win32::TProxyChoice> choice;
  };
  auto pick = std::make_shared<TPick>();
  std::thread([pick, resolver = std::move(resolver), script, url] {
    pick->choice = win32::ScriptChoice(resolver->Get(), script, url);
    pick->done.Set();  // the waiter reads the choice only after this
  }).detach();
  if (WaitForSingleObject(pick->done.Get(), kScriptTimeoutMs) != WAIT_OBJECT_0) return {};
  return {true, pick->choice};
}

}  // namespace

std::shared_ptr<const win32::TWinHttpSession> TSessionSource::For(
    const win32::THttpSettings& settings, const std::string& url) {
  const std::lock_guard lock(mutex_);
  Refresh(settings);
  return SessionThrough(Choose(url));
}

std::shared_ptr<const win32::TWinHttpSession> TSessionSource::WithoutScript(
    const win32::THttpSettings& settings) {
  const std::lock_guard lock(mutex_);
  Refresh(settings);
  if (AsksScript()) return nullptr;
  return SessionThrough(win32::KeyChoice(settings_->proxy, user_));
}

void TSessionSource::Refresh(const win32::THttpSettings& settings) {
  if (settings_ && Same(*settings_, settings)) return;
  settings_ = settings;
  user_ = settings.proxy.empty() ? win32::ReadUserProxy() : win32::TUserProxy{};
  sessions_.clear();
}

bool TSessionSource::AsksScript() const {
  return settings_->proxy.empty() && !user_.script.empty();
}

std::shared_ptr<const win32::TWinHttpSession> TSessionSource::SessionThrough(
    const win32::TProxyChoice& choice) {
  std::shared_ptr<const win32::TWinHttpSession>& session = sessions_[choice];
  if (!session) session = std::make_shared<const win32::TWinHttpSession>(*settings_, choice);
  return session;
}

win32::TProxyChoice TSessionSource::Choose(const std::string& url) {
  const win32::TProxyChoice fixed = win32::KeyChoice(settings_->proxy, user_);
  if (!AsksScript()) return fixed;
  if (!resolver_) resolver_ = OpenResolver(settings_->userAgent);
  const TScriptAnswer answer = PickInTime(resolver_, user_.script, url);
  if (!answer.inTime) user_.script.clear();  // silent once, not asked again
  return answer.choice.value_or(fixed);
}
