#pragma once
// What --check answers on standard output once its run has ended: the plain lines hosts parse,
// or with --json one object that says everything a host may show.
#include <string>

class TIniSource;
class TUpdateRun;

// "update available: V", or "up to date" and, while a rollout has not reached this installation,
// a second line saying when it will; nothing after a failure.
std::string CheckLines(const TUpdateRun& run);
// The JSON object, on one line; `ini` and `files` read the saved list and the installed files.
std::string CheckJson(const TUpdateRun& run, const TIniSource& ini);
