#pragma once
// The answer --if-older-than gives from the last successful check instead of asking the server.
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "engine/RunObserver.h"

class TRunFiles;
class TUpdateRun;

// With --if-older-than: the last check's answer, printed again, when it was made less than the
// hours given ago for the same list address, version and options; nothing otherwise.
std::optional<TRunOutcome> AnswerFromLastCheck(TRunFiles& files, const TUpdateRun& run,
                                               const TCommandLine& cl);
// With --if-older-than: keeps a check that ended with a verdict (and whose notes, when asked
// for, were had) as the answer for the next one. A record that cannot be written only costs
// the next check a request.
void KeepCheckAnswer(TRunFiles& files, TUpdateRun& run, const TCommandLine& cl, TRunOutcome outcome,
                     const std::string& answer);
