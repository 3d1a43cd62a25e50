#pragma once
// How much of a download that no SIZEn and SHA256n bind may be stored: a server that sends
// without end must neither fill the disk nor have its bytes installed.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

// A file whose length nobody announced may take this much unless MAXFILESIZE says otherwise:
// 2 GiB, the most the original's signed 32-bit sizes could announce. A larger file wants
// SIZEn and SHA256n, or a higher MAXFILESIZE.
constexpr int64_t kDefaultMaxFileSize = int64_t{2} << 30;
// The least a download leaves free on its file system, beside 1 % of its size.
constexpr int64_t kMinFreeBytes = int64_t{64} << 20;

// The room on a file system.
struct TDiskSpace {
  int64_t available = 0;  // bytes the user may still write
  int64_t total = 0;      // its size
};

// Bytes an unbound body may take: at most `cap` (0: no cap of its own), no more than an
// announced length (`announced` <= 0: none; a longer body could not be whole anyway), and
// leaving the larger of 64 MiB and 1 % of the file system free (`space`: unknown when none).
inline int64_t UnboundLimit(int64_t cap, int64_t announced,
                            const std::optional<TDiskSpace>& space) {
  int64_t limit = cap > 0 ? cap : std::numeric_limits<int64_t>::max();
  if (announced > 0) limit = std::min(limit, announced);
  if (space) {
    const int64_t keep = std::max(kMinFreeBytes, space->total / 100);
    limit = std::min(limit, std::max<int64_t>(0, space->available - keep));
  }
  return limit;
}
