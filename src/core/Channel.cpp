#include "core/Channel.h"

#include "core/Ascii.h"
#include "core/IniFile.h"
#include "core/InstallationSettings.h"

namespace {

constexpr std::size_t kMaxChannelName = 32;

bool ChannelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::string InstalledChannel(const TIniSource& ini, const std::string& configFile) {
  // Only the installation's own file: a release must not move installations between channels.
  const std::string own = ReadIniString(ini, SettingsFileBeside(configFile), "UPDATE", "CHANNEL");
  return own.empty() ? kDefaultChannel : own;
}

std::string ChannelListAddress(const TIniSource& ini, const std::string& configFile,
                               const std::string& channel) {
  if (EqualsIgnoringAsciiCase(channel, kDefaultChannel))
    return ReadIniString(ini, configFile, "UPDATE", "LISTADDRESS");
  return ReadIniString(ini, configFile, "CHANNELS", channel);
}

std::string ChannelNameProblem(std::string_view name) {
  if (name.empty() || name.size() > kMaxChannelName)
    return "a channel's name has 1 to " + std::to_string(kMaxChannelName) + " characters";
  for (const char c : name)
    if (!ChannelCharacter(c))
      return "a channel's name holds only ASCII letters, digits, '.', '_' and '-'";
  return {};
}
