#pragma once
// The root of trust an installation has verified, kept between runs in the application
// directory (kRootFileName: the newest root document's bytes, never in Config.ini), and what a
// change of the keys that sign lists does to the remembered PUBLISHED.
#include <optional>
#include <string>
#include <vector>

class TRunFiles;

// The first root a vendor may ship beside Config.ini, trusted as Config.ini is: the vendor's
// file, which a release may replace like Config.ini; the chain still never goes back.
inline constexpr char kShippedRootFileName[] = "UpdaterRoot.ini";

// Stores `text` as a new file renamed over the old. Throws EFileError with path and reason.
void WriteStoredRoot(TRunFiles& files, const std::string& appPath, const std::string& text);

// Forgets the remembered PUBLISHED when a key not among `trusted` (key ids) raised it, or, when
// the keys that sign lists changed in this run (`keysChanged`), when the state does not say who
// raised it. So a date forged ahead with a key since revoked no longer holds off the vendor's
// lists. Returns what it did for the log; empty when it kept the state.
std::string ForgetUntrustedPublished(TRunFiles& files, const std::string& appPath,
                                     const std::vector<std::string>& trusted, bool keysChanged);
