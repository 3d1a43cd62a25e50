#pragma once
// Which stream of releases an installation follows. The installation chooses (Updater.ini's
// [UPDATE] CHANNEL, which no release replaces); the vendor's Config.ini says where each
// channel's list is: LISTADDRESS for "stable", [CHANNELS] NAME=URL for every other.
#include <string>
#include <string_view>

class TIniSource;

inline constexpr char kDefaultChannel[] = "stable";

// Updater.ini's [UPDATE] CHANNEL beside `configFile`; "stable" when it names none.
std::string InstalledChannel(const TIniSource& ini, const std::string& configFile);
// The list address of `channel` in `configFile`; empty when it names none.
std::string ChannelListAddress(const TIniSource& ini, const std::string& configFile,
                               const std::string& channel);
// Why `name` cannot be a channel's name, or empty when it can: 1 to 32 ASCII letters, digits,
// '.', '_' or '-', so that it reads back the same as an INI key and value.
std::string ChannelNameProblem(std::string_view name);
