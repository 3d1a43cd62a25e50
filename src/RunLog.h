#pragma once
// The vendor's diagnosis log: one timestamped line per request, status, size, file step and
// error, appended to the file that Config.ini names. Off unless a file is named.
#include <cstdint>
#include <string>

// A log grows to this size, then moves to NAME.1 (replacing the older one) and starts anew.
constexpr int64_t kRunLogLimit = 1024 * 1024;

class TRunLog {
 public:
  // Logs to `path` from now on; an empty path turns logging off.
  void SetPath(std::string path) { path_ = std::move(path); }
  bool Enabled() const { return !path_.empty(); }
  // Appends "YYYY-MM-DD HH:MM:SS.mmm text". A log that cannot be written never stops a run.
  void Line(const std::string& text) const;

 private:
  std::string path_;
};

// The log file that LOGFILE in `configFile` names, absolute or relative to `appPath`; empty
// when none is named.
std::string LogFilePath(const std::string& configFile, const std::string& appPath);
