#pragma once
// How much an update would bring down: what a host shows before it asks its user.
#include <cstdint>
#include <string>

class TIniSource;
class TRunFiles;

struct TUpdateBytes {
  std::int64_t bytes = 0;  // the listed SIZEn of every file that would be downloaded
  bool complete = true;    // false: a file to download lists no size, and counts nothing
};

// The bytes the list `listFile` would move into `dir`: each entry with a plain name whose
// installed file is not already the listed one. The one place that knows what a run downloads
// for an entry.
TUpdateBytes UpdateDownloadBytes(const TIniSource& ini, TRunFiles& files,
                                 const std::string& listFile, const std::string& dir);
