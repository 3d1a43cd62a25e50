#pragma once
// The program's own swap, cut short: where the running program cannot be replaced in one
// rename (Windows), its installed file is renamed to NAME.del and the new copy moved in from
// NAME.bak; a kill between the two leaves no file under NAME. Any later run, of either copy,
// completes that swap before it does anything else.
#include <string>

#include "engine/RunLog.h"

class TRunFiles;

// The program's installed name: `running` (the name it runs under), or NAME when it runs as
// NAME.bak or NAME.del, the copies a swap cut short leaves.
std::string InstalledProgramName(const std::string& running, TRunFiles& files);

// In `appPath`, where nothing holds the program's installed name: the new copy goes in when
// the record of the last run says it is whole (or the previous copy beside it shows the swap
// had begun, which it does only with a whole copy), else the previous copy goes back. Then a
// rollback's newer copy of the program (NAME.del.new, which could not go while it ran) goes.
// Every step is logged; none throws.
void RepairProgramSwap(TRunFiles& files, const std::string& appPath, const std::string& running,
                       const TRunLog& log);
