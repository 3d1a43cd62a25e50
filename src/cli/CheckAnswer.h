#pragma once
// What --check answers on standard output once its run has ended: the plain lines hosts parse,
// or with --json one object that says everything a host may show.
#include <string>

class TIniSource;
class TUpdateRun;

// "update available: V" and, `withNotes`, the release's notes after it; or "up to date" and,
// while a rollout has not reached this installation, a second line saying when it will;
// nothing after a failure.
std::string CheckLines(const TUpdateRun& run, bool withNotes);
// The JSON object, on one line; `ini` reads the saved list.
std::string CheckJson(const TUpdateRun& run, const TIniSource& ini);
