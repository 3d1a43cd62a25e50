/*
 * Puts back the old copies of the listed files, one name at a time, while holding the directory
 * lock. The names come from the list file in the application directory, found through the
 * configured address. A file that fails is recorded with its reason and the loop goes on, so a
 * rollback can end partly done.
 */
#include "Rollback.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "DownloadFileInfo.h"
#include "GlobalFunction.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace {

// Puts `old` back at `installed`; empty, or why it could not.
std::string Restore(const std::string& old, const std::string& installed) {
  if (!IsRegularFile(old)) return "not a regular file, nothing restored through it";
  if (!PathExists(installed))
    return RenameFile(old, installed) ? "" : std::string("rename: ") + std::strerror(errno);
  switch (ExchangeFiles(old, installed)) {
    case TExchangeResult::Done:
      // Were it left here, the next rollback would find it and swap the newer copy back in.
      DeleteFile(old);  // now the newer copy
      return {};
    case TExchangeResult::Failed:
      return std::string("exchange: ") + std::strerror(errno);
    case TExchangeResult::Unsupported:
      break;
  }
  // Without an exchange the old copy takes over the installed name directly, which uses up `old`
  // and leaves nothing to delete.
  return ReplaceName(old, installed) ? "" : std::string("rename: ") + std::strerror(errno);
}

}  // namespace

TRollbackResult RollBack(const TRunLog& log) {
  TRollbackResult result;
  const TDirectoryLock lock(AppPath);
  if (!lock.Acquired()) {
    result.locked = true;
    log.Line("rollback refused: another run holds the directory");
    return result;
  }
  log.Line("rollback started");
  std::set<std::string> done;
  const std::string address = ReadIniString(ConfigFile, "UPDATE", "LISTADDRESS");
  const auto entries = ReadListedNames(AppPath + GetUrlFileName(address));
  for (const auto& entry : entries) {
    // A name listed twice is handled once, so a failure is not tried and reported again.
    if (entry->LocalFile().empty() || !done.insert(entry->FileName()).second) continue;
    // No old copy means nothing to undo: the entry counts neither as restored nor as failed.
    if (!PathExists(entry->OldFile())) continue;
    const std::string why = Restore(entry->OldFile(), entry->LocalFile());
    if (why.empty()) {
      result.restored.push_back(entry->FileName());
      log.Line("restored " + entry->FileName());
    } else {
      result.failures.push_back(entry->FileName() + ": " + why);
      log.Line("not restored " + entry->FileName() + ": " + why);
    }
  }
  try {
    if (!result.restored.empty()) SyncDirectory(AppPath);
  } catch (const EFileError& e) {
    log.Line(e.what());  // the renames are made; only their durability is in doubt
  }
  log.Line("rollback ended: " + std::to_string(result.restored.size()) + " restored, " +
           std::to_string(result.failures.size()) + " not");
  return result;
}
