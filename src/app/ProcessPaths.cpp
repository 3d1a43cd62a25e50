/*
 * Keeps the running program's directory, settings path and file name in three globals that are
 * written together, so ProcessPlace hands them out as one matching set.
 */
#include "app/ProcessPaths.h"

std::string AppPath;
std::string ConfigFile;
std::string AppFileName = kShippedProgramName;

namespace {

void SetProcessPlace(const TRunPlace& place) {
  AppPath = place.dir;
  ConfigFile = place.configFile;
  AppFileName = place.programName;
}

}  // namespace

void SetProgramPath(const std::string& executable) {
  SetProcessPlace(RunPlaceOfProgram(executable));
}

void SetAppPath(const std::string& dir) {
  TRunPlace place = RunPlaceInDir(dir);
  // RunPlaceInDir is given only a directory, so the name already held is put back before all three
  // are stored.
  place.programName = AppFileName;
  SetProcessPlace(place);
}

TRunPlace ProcessPlace() {
  return TRunPlace{AppPath, ConfigFile, AppFileName};
}
