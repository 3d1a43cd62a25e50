// The run's first steps: where the list is, whether it is there, and whether it is newer.
#include "core/Channel.h"
#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "engine/UpdateRun.h"

std::string TUpdateRun::GetListAddress() const {
  return ChannelListAddress(ini_, place_.configFile, InstalledChannel(ini_, place_.configFile));
}

std::string TUpdateRun::GetVersion(const std::string& fileName) const {
  return ReadIniString(ini_, fileName, "INFO", "VERSION");
}

// The installed version goes first and the list's second, so the list must already be saved as
// ListFile.
bool TUpdateRun::IsNewVersion() const {
  return IsNewer(GetVersion(place_.configFile), GetVersion(ListFile));
}

// Keeps the announced length in listLength_, which the later conditional GET holds against the
// saved copy's size. An exception becomes false, with its text left in lastError_.
bool TUpdateRun::CheckList(const std::string& address) {
  try {
    IdHTTP->Head(address);
    listLength_ = IdHTTP->Response.ContentLength;
    Log.Line("HEAD " + address + ": " + IdHTTP->Response.ResponseText);
    IdHTTP->Disconnect();
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    Log.Line(lastError_);
    return false;
  }
}
