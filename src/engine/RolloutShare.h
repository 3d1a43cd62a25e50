#pragma once
// The installation's rollout share: drawn once, at the first list that stages a release, and
// kept in the state (SHARE=0.123456789) so that every later check judges it the same way.
#include <cstdint>
#include <string>

class TRandomSource;
class TRunFiles;

// A share uniform over [0, kShareScale): 64 random bits, those of the uneven top end drawn again.
std::uint32_t DrawShare(TRandomSource& random);

struct TShare {
  std::uint32_t value = 0;
  std::string error;  // why a new share could not be kept; it then counts for this run only
};

// The kept share, or a new one drawn from `random` (the standard library's device when null)
// and kept. Throws std::runtime_error when no random bits can be had.
TShare InstallationShare(TRunFiles& files, const std::string& appPath, TRandomSource* random);
