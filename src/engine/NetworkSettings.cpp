#include "engine/NetworkSettings.h"

#include <optional>

#include "core/Ascii.h"
#include "core/HideCredentials.h"
#include "core/InstallationSettings.h"
#include "trust/FileCheck.h"

namespace {

// Decimal digits, at most `limit`; nothing for anything else.
std::optional<int64_t> Count(const std::string& text, int64_t limit) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n <= limit ? std::optional(n) : std::nullopt;
}

// A day: libcurl counts the stall time in a long, and no vendor waits longer.
constexpr int64_t kMaxStallSeconds = 24 * 3600;
// 1 GB/s: above any link an update shares, and small enough that the cap's arithmetic
// (bytes per second times milliseconds) stays within 64 bits.
constexpr int64_t kMaxRateKB = 1'000'000;

// A header value is one line of visible text: a CR or LF would start a header of its own.
bool IsHeaderValue(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

TNetworkSettings ReadNetworkSettings(const TIniSource& ini, const std::string& configFile) {
  TNetworkSettings s;
  const std::string proxy = ReadSetting(ini, configFile, "PROXY");
  if (EqualsIgnoringAsciiCase(proxy, "DIRECT")) {
    s.proxy = {THttpProxy::TKind::Direct, {}};
  } else if (!proxy.empty()) {
    s.proxy = {THttpProxy::TKind::Url, proxy};
  }
  if (auto n = Count(ReadSetting(ini, configFile, "STALLSECONDS"), kMaxStallSeconds))
    s.stallSeconds = static_cast<int>(*n);
  if (auto n = Count(ReadSetting(ini, configFile, "MAXRATE"), kMaxRateKB)) s.maxRate = *n * 1000;
  if (auto n = ParseFileSize(ReadSetting(ini, configFile, "MAXFILESIZE"))) s.maxFileSize = *n;
  const std::string agent = ReadSetting(ini, configFile, "USERAGENT");
  if (IsHeaderValue(agent)) s.userAgent = agent;
  return s;
}

void ApplyNetworkSettings(const TNetworkSettings& settings, bool unattended, THttpClient& client) {
  client.Proxy = settings.proxy;
  client.ReadTimeout = unattended ? settings.stallSeconds * 1000 : 0;
  client.MaxRecvSpeed = settings.maxRate;
  // Every run sets it: a window's second run may read a Config.ini without it.
  client.Request.UserAgent =
      settings.userAgent.empty() ? THttpRequestSettings{}.UserAgent : settings.userAgent;
}

std::string DescribeProxy(const TNetworkSettings& settings) {
  switch (settings.proxy.kind) {
    case THttpProxy::TKind::Direct:
      return "proxy DIRECT";
    case THttpProxy::TKind::Url:
      return "proxy " + HideCredentials(settings.proxy.url, UrlSecrets(settings.proxy.url));
    case THttpProxy::TKind::Environment:
      break;
  }
  return "proxy from the environment";
}
