#pragma once
// The vendor's diagnosis log: one timestamped line per request, status, size, file step and
// error, appended to the file that Updater.ini or Config.ini names. Off unless a file is named.
#include <cstdint>
#include <string>

class TIniSource;
class TRunFiles;

// A log grows to this size, then moves to NAME.1 (replacing the older one) and starts anew.
constexpr int64_t kRunLogLimit = 1024 * 1024;

class TRunLog {
 public:
  explicit TRunLog(TRunFiles& files) : files_(files) {}
  // Logs to `path` from now on; an empty path turns logging off. Each run sets it anew.
  void SetPath(std::string path) {
    path_ = std::move(path);
    refused_ = false;
  }
  bool Enabled() const { return !path_.empty(); }
  // Appends "YYYY-MM-DD HH:MM:SS.mmm text". A log that cannot be written never stops a run.
  // Only a regular file of one link is written; anything else at the name (a FIFO, a second
  // link of another file) is left alone, and standard error says so once per path set.
  void Line(const std::string& text) const;

 private:
  TRunFiles& files_;
  std::string path_;
  mutable bool refused_ = false;
};

// The log file that LOGFILE names (in Updater.ini beside `configFile`, else in `configFile`),
// absolute or relative to `appPath`; empty when none is named.
std::string LogFilePath(const TIniSource& ini, const std::string& configFile,
                        const std::string& appPath);
