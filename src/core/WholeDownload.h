#pragma once
// The rule that decides whether a finished GET delivered the whole file. Only such a copy may
// ever replace an installed file.
#include <cstdint>

struct TDownloadOutcome {
  long Status = 0;             // the final response's status code
  int64_t ContentLength = -1;  // the GET's Content-Length, -1 when it had none
  int64_t Received = 0;        // body bytes stored
  int64_t AnnouncedSize = 0;   // what the size query announced; <= 0 when nothing usable
};

// 204 and 205 carry no body by their status, whatever length was announced before or with them.
inline bool CarriesNoBody(long status) {
  return status == 204 || status == 205;
}

// A plain 2xx carries the whole file; 204 and 205 carry none, and 206 only a part of it, which
// the updater never asks for. The count must match every length that was announced.
inline bool IsWholeDownload(const TDownloadOutcome& d) {
  if (d.Status < 200 || d.Status > 299 || CarriesNoBody(d.Status) || d.Status == 206) return false;
  if (d.ContentLength >= 0 && d.Received != d.ContentLength) return false;
  return d.AnnouncedSize <= 0 || d.Received == d.AnnouncedSize;
}
