#pragma once
// Puts back the previous release after a run that stopped part-way: every NAME.del that a swap
// kept goes back over NAME.
#include <string>
#include <vector>

#include "engine/RunLog.h"

class TRunFiles;

struct TRollbackResult {
  bool locked = false;                // another run holds the application directory
  std::vector<std::string> restored;  // names put back
  std::vector<std::string> failures;  // "NAME: why", one per name that could not be put back
};

// Touches only names that an entry of the saved update list gives, under the directory's
// lock, with the same atomic exchange (or fallback) as a swap. The newer copy that the
// exchange moves aside is removed. Logs every step to `log`.
TRollbackResult RollBack(TRunFiles& files, const TRunLog& log);
