/*
 * Finishes or reverses a program swap that stopped halfway, judging by the files left on disk and
 * the last run's record. The running name is first reduced to NAME; if no file has it, NAME.bak
 * goes in when it counts as whole, otherwise NAME.del goes back if there is one. Exceptions met on
 * the way are logged and not passed to the caller.
 */
#include "engine/ProgramRepair.h"

#include <exception>
#include <optional>

#include "engine/RunFiles.h"
#include "engine/RunRecord.h"

namespace {

// Whether `copy` holds what the record of the last run binds the program to; nothing when the
// record binds it to nothing.
std::optional<bool> RecordedWhole(TRunFiles& files, const std::string& appPath,
                                  const std::string& name, const std::string& copy) {
  const std::optional<TRunRecord> record = ReadRunRecord(files, appPath);
  if (!record) return std::nullopt;
  // An entry without a check is passed over, which leaves the same result as having no record.
  for (const TRecordedEntry& entry : record->entries)
    if (entry.check && files.NameKey(entry.name) == files.NameKey(name))
      return files.Holds(copy, *entry.check);
  return std::nullopt;
}

void Restore(TRunFiles& files, const std::string& from, const std::string& to,
             const std::string& what, const TRunLog& log) {
  const std::string why = files.PutBack(from, to);
  log.Line(why.empty() ? what : "cannot repair the program's swap: " + why);
}

}  // namespace

std::string InstalledProgramName(const std::string& running, TRunFiles& files) {
  const std::string key = files.NameKey(running);
  for (const char* suffix : {".bak", ".del"}) {
    const std::string folded = files.NameKey(suffix);
    // "app.exe.bak" gives "app.exe", while a file called just ".bak" keeps its name, as the strict
    // comparison rules out an empty result.
    if (key.size() > folded.size() && key.ends_with(folded))
      return running.substr(0, running.size() - folded.size());
  }
  return running;
}

void RepairProgramSwap(TRunFiles& files, const std::string& appPath, const std::string& running,
                       const TRunLog& log) {
  try {
    const std::string name = InstalledProgramName(running, files);
    const std::string installed = appPath + name;
    if (!files.Exists(installed)) {
      const std::string copy = installed + ".bak", old = installed + ".del";
      // A swap renames the program away only once its new copy is whole.
      const bool begun = files.Exists(old);
      // A recorded check settles this either way: a copy that fails it stays out even if NAME.del
      // exists. Without such a check, the presence of NAME.del decides.
      const bool whole =
          files.Exists(copy) && RecordedWhole(files, appPath, name, copy).value_or(begun);
      if (whole)
        Restore(files, copy, installed,
                "completed the swap of " + name + ": " + name + ".bak moved in", log);
      else if (begun)
        Restore(files, old, installed, "undid the swap of " + name + ": " + name + ".del put back",
                log);
    }
    if (files.Delete(installed + ".del.new"))
      log.Line("removed " + name + ".del.new, the newer program a rollback put aside");
  } catch (const std::exception& e) {
    log.Line(std::string("cannot repair the program's swap: ") + e.what());
  }
}
