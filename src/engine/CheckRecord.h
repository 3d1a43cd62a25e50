#pragma once
// The last successful check made with --if-older-than: when it was made, for which list
// address, installed version and output options, and what it answered. A later check within
// the hours it is given answers from here and asks the server nothing.
#include <cstdint>
#include <optional>
#include <string>

class TRunFiles;

struct TCheckRecord {
  std::int64_t checked = 0;  // seconds since 1970, UTC
  std::string address;       // Config.ini's LISTADDRESS then
  std::string version;       // Config.ini's VERSION then
  std::string asked;         // the output options it was asked with ("--notes", ...)
  int exitCode = 0;
  std::string output;  // what it printed on standard output, byte for byte
};

// Nothing when the file is missing, not a regular file of its own, or not of this form.
std::optional<TCheckRecord> ReadCheckRecord(TRunFiles& files, const std::string& appPath);
// Throws EFileError with the path and the system's reason.
void WriteCheckRecord(TRunFiles& files, const std::string& appPath, const TCheckRecord& record);

// Whether `record` answers a check at `now` for the same address, version and options: it was
// made less than `hours` hours ago, and not in the future (a clock set back since must not
// silence the checks for as long as it was ahead).
bool AnswersCheck(const TCheckRecord& record, std::int64_t now, std::int64_t hours,
                  const std::string& address, const std::string& version, const std::string& asked);
