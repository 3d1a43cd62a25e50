#include "engine/RunLog.h"

#include <cstdio>

#include "core/ConfigPath.h"
#include "core/HideCredentials.h"
#include "core/InstallationSettings.h"
#include "engine/RunFiles.h"

void TRunLog::Line(const std::string& text) const {
  if (path_.empty()) return;
  // Whatever step wrote it, a URL's "user:password@" never reaches the file.
  std::string line = HideCredentials(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';  // one event, one line, whatever a server sent
  const std::string why = files_.AppendLog(path_, line, kRunLogLimit);
  if (why.empty() || refused_) return;
  refused_ = true;
  std::fprintf(stderr, "log file \"%s\" not written: %s\n", path_.c_str(), why.c_str());
}

std::string LogFilePath(const TIniSource& ini, const std::string& configFile,
                        const std::string& appPath) {
  return ConfigPath(ReadSetting(ini, configFile, "LOGFILE"), appPath);
}
