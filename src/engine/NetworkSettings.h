#pragma once
// How the installation's settings (Updater.ini, then Config.ini) say the run reaches the
// network: through which proxy, how long an unattended run waits for a silent server, and how
// fast downloads may come. Every key is optional; without them a run goes where the
// environment's proxy variables say, the window waits without limit, and nothing is capped.
#include <cstdint>
#include <string>

#include "core/UnboundLimit.h"
#include "engine/HttpClient.h"

class TIniSource;

// How long an unattended request may receive nothing when Config.ini does not say.
constexpr int kDefaultStallSeconds = 60;

struct TNetworkSettings {
  THttpProxy proxy{THttpProxy::TKind::Environment, {}};
  int stallSeconds = kDefaultStallSeconds;  // 0: no limit
  int64_t maxRate = 0;                      // bytes per second; 0: no cap
  // Bytes a download that the list binds by no SIZEn and SHA256n may take; 0: only the room on
  // its disk limits it.
  int64_t maxFileSize = kDefaultMaxFileSize;
  // The vendor's User-Agent for every request; empty keeps the client's own.
  std::string userAgent;
};

// Reads PROXY (a URL, or DIRECT), STALLSECONDS, MAXRATE (KB/s, 1 KB = 1000 bytes) and
// MAXFILESIZE (bytes) from [UPDATE] of Updater.ini beside `configFile`, else of `configFile`. A
// value that is not a number leaves its default. USERAGENT is the vendor's, read from
// `configFile` alone; one holding a control character (a header of its own) is ignored.
TNetworkSettings ReadNetworkSettings(const TIniSource& ini, const std::string& configFile);

// Puts `settings` on `client`. Only an unattended run gives up on a silent server: the window
// has its cancel button.
void ApplyNetworkSettings(const TNetworkSettings& settings, bool unattended, THttpClient& client);

// For the log: the proxy the settings name, credentials hidden.
std::string DescribeProxy(const TNetworkSettings& settings);
