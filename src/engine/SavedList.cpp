/*
 * Derives the list's file name from its address, cutting the query only where TRunFiles cannot
 * hold the name, and compares a list's name with the updater's own names and work suffixes through
 * NameKey.
 */
#include "engine/SavedList.h"

#include <vector>

#include "core/GlobalFunction.h"
#include "core/StateFileName.h"
#include "engine/ProgramRepair.h"
#include "engine/RunFiles.h"

std::string SavedListFile(const std::string& address, const TRunPlace& place, TRunFiles& files) {
  const std::string name = GetUrlFileName(address);
  const std::size_t query = name.find('?');
  // Where the system can hold the name, the query stays in it: "list.ini?v=2" becomes "list.ini"
  // only where it cannot.
  if (query == std::string::npos || !files.NamesItCannotHold(place.dir, {name}).front())
    return place.dir + name;
  return place.dir + name.substr(0, query);
}

namespace {

// A path in the application directory without the directory, whatever its separator.
std::string NameInDir(const std::string& path, const std::string& dir) {
  return path.starts_with(dir) ? path.substr(dir.size()) : GetUrlFileName(path);
}

}  // namespace

std::string SavedListRefusal(const std::string& listFile, const TRunPlace& place,
                             TRunFiles& files) {
  const std::string key = files.NameKey(NameInDir(listFile, place.dir));
  std::vector<std::string> own{NameInDir(place.configFile, place.dir), place.programName,
                               InstalledProgramName(place.programName, files)};
  own.insert(own.end(), kOwnFileNames.begin(), kOwnFileNames.end());
  for (const std::string& name : own)
    if (key == files.NameKey(name))
      return "the list would be saved as " + listFile + ", over the updater's own " + name;
  // The suffix goes through NameKey as well, so that both sides of the comparison are in the same
  // form.
  for (const char* suffix : {".bak", ".del"})
    if (key.ends_with(files.NameKey(suffix)))
      return "the list would be saved as " + listFile + ", a name ending in " + suffix +
             " as the updater's work files do";
  return {};
}
