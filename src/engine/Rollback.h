#pragma once
// Puts back the previous release after a run that stopped part-way: every NAME.del that a swap
// kept goes back over NAME, and the stopped run's downloads (NAME.bak) go.
#include <cstddef>
#include <string>
#include <vector>

#include "core/RunPlace.h"
#include "engine/RunLog.h"

class TIniSource;
class TRunFiles;

struct TRollbackResult {
  bool locked = false;  // another run holds the application directory
  // Not empty: the release of this version was installed whole, so nothing was put back; the
  // previous copies its clean-up had not yet removed went instead.
  std::string landed;
  std::vector<std::string> restored;  // names put back
  std::vector<std::string> failures;  // "NAME: why", one per name that could not be put back
  std::vector<std::string> removed;   // work files removed, by name
};

// In the application directory of `place`, touches only names that the record of the last run's
// entries or the saved update list gives, under the directory's lock, with the same atomic exchange
// (or fallback) as a swap. The newer copy that the exchange moves aside is removed. Logs every step
// to `log`.
TRollbackResult RollBack(const TIniSource& ini, TRunFiles& files, const TRunPlace& place,
                         const TRunLog& log);

// The log's last line of a rollback, as a sentence: "rollback ended: 2 files were put back".
std::string RollbackSummary(std::size_t restored, std::size_t failed);
