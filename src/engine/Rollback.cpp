#include "engine/Rollback.h"

#include <memory>
#include <set>

#include "core/FileError.h"
#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "engine/DownloadFileInfo.h"
#include "engine/RunFiles.h"
#include "engine/SavedList.h"

TRollbackResult RollBack(TRunFiles& files, const TRunLog& log) {
  TRollbackResult result;
  const auto lock = files.Lock(AppPath);
  if (!lock->Acquired()) {
    result.locked = true;
    log.Line("rollback refused: another run holds the directory");
    return result;
  }
  log.Line("rollback started");
  std::set<std::string> done;
  const std::string address = ReadIniString(ConfigFile, "UPDATE", "LISTADDRESS");
  const auto entries = ReadListedNames(SavedListFile(address, files), files);
  for (const auto& entry : entries) {
    if (entry->LocalFile().empty() || !done.insert(entry->FileName()).second) continue;
    if (!files.Exists(entry->OldFile())) continue;
    const std::string why = files.PutBack(entry->OldFile(), entry->LocalFile());
    if (why.empty()) {
      result.restored.push_back(entry->FileName());
      log.Line("restored " + entry->FileName());
    } else {
      result.failures.push_back(entry->FileName() + ": " + why);
      log.Line("not restored " + entry->FileName() + ": " + why);
    }
  }
  try {
    if (!result.restored.empty()) files.SyncDirectory(AppPath);
  } catch (const EFileError& e) {
    log.Line(e.what());  // the renames are made; only their durability is in doubt
  }
  log.Line("rollback ended: " + std::to_string(result.restored.size()) + " restored, " +
           std::to_string(result.failures.size()) + " not");
  return result;
}
