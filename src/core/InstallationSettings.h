#pragma once
// The settings that belong to an installation rather than to the vendor's releases: how it
// reaches the network, where it logs, which authorities it trusts. An administrator writes them
// into Updater.ini beside the program, which no release may replace; installations that have
// them in Config.ini keep them working there.
#include <array>
#include <string>
#include <string_view>

class TIniSource;

// The [UPDATE] keys Updater.ini may set. PUBLICKEY, PRODUCT and LISTADDRESS are the vendor's
// and stay in Config.ini, where each release can move them. A new key is one more name here.
inline constexpr std::array<std::string_view, 7> kInstallationKeys = {
    "PROXY", "LOGFILE", "STALLSECONDS", "MAXRATE", "MAXFILESIZE", "CAFILE", "CLOCKSKEWHOURS"};

// Updater.ini in the directory of `configFile`.
std::string SettingsFileBeside(const std::string& configFile);

// The [UPDATE] value of `key` for the installation whose Config.ini is `configFile`: for a key of
// kInstallationKeys, Updater.ini's when it holds the key (empty included, so that it can also
// clear what Config.ini says), else Config.ini's; empty when neither holds it.
std::string ReadSetting(const TIniSource& ini, const std::string& configFile, std::string_view key);
