/*
 * Records which channel an installation follows by setting CHANNEL under UPDATE in the settings
 * file beside the configuration file. The name and its list address are checked first, without the
 * lock. Then, under the lock on the installation's directory, the settings are read, one value is
 * changed and the whole text is written back. Refusals go through Refuse, which prints the reason
 * and passes on the exit code.
 */
#include "cli/ChannelMode.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "core/Channel.h"
#include "core/FileError.h"
#include "core/HideCredentials.h"
#include "core/IniEdit.h"
#include "core/InstallationSettings.h"
#include "core/StateFileName.h"
#include "engine/RunIni.h"

namespace {

int Refuse(const std::string& why, int code) {
  std::fprintf(stderr, "%s; nothing was changed\n", why.c_str());
  return code;
}

}  // namespace

int ChooseChannelOnConsole(TRunPlatform platform, const TRunPlace& place, const std::string& name) {
  if (const std::string problem = ChannelNameProblem(name); !problem.empty())
    return Refuse("--channel " + name + ": " + problem, ExitBadUsage);
  const TRunIni ini(platform.files, platform.decoder);
  const std::string address = ChannelListAddress(ini, place.configFile, name);
  // Checked before anything is written, so a channel without an address is never recorded.
  if (address.empty())
    return Refuse(place.configFile + " gives channel \"" + name + "\" no address (" +
                      (name == kDefaultChannel ? "[UPDATE] LISTADDRESS" : "[CHANNELS] " + name) +
                      ")",
                  ExitFailed);
  const std::string settings = SettingsFileBeside(place.configFile);
  try {
    // Held until the try block ends, so the read, the edit and the write all happen under one
    // lock.
    const auto lock = platform.files.Lock(place.dir);
    // The message says that another upgrade is in progress.
    if (!lock->Acquired()) return Refuse("另一个升级正在进行中", ExitFailed);
    // Stays empty when there is no settings file yet; the edit then starts from empty text.
    std::string text;
    if (platform.files.Exists(settings)) {
      // Its other settings must survive: a file that cannot be read is not replaced.
      TFileText read = platform.files.ReadText(settings, kMaxIniFileSize);
      if (!read.text) return Refuse(read.error, ExitFailed);
      text = DecodedIniText(std::move(*read.text), platform.decoder);
    }
    platform.files.WriteWhole(settings, place.dir + kSettingsWorkFileName,
                              WithIniValue(text, "UPDATE", "CHANNEL", name));
  } catch (const EFileError& e) {
    return Refuse(e.what(), ExitFailed);
  }
  // An address can carry a user name and password, so it passes through HideCredentials before it
  // is printed.
  std::printf("channel %s: %s\n", name.c_str(), HideCredentials(address).c_str());
  std::fflush(stdout);
  return ExitUpToDate;
}
