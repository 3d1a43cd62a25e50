#pragma once
// The names of the files the updater keeps for itself in the application directory. No list
// entry may take any of them.
#include <array>

// The small state file (the newest PUBLISHED of a verified list) and the new copy that is
// renamed over it: an entry of either name could set the state back.
inline constexpr char kStateFileName[] = ".updater-state";
inline constexpr char kStateWorkFileName[] = ".updater-state.new";

// The record of the last run's entries (their names and listed hashes, the release's version),
// written as its new copy and renamed over: what a rollback puts back and which cut-off downloads
// are of which file, whatever became of the saved list. No entry may take either name.
inline constexpr char kEntriesFileName[] = ".updater-entries";
inline constexpr char kEntriesWorkFileName[] = ".updater-entries.new";

// The file in the application directory whose lock marks a run under way. An entry of that
// name is refused: a swap would replace the lock under the run that holds it.
inline constexpr const char* kLockFileName = ".updater.lock";

// The installation's own settings (a proxy, a log, a CA file), which the administrator writes
// and no release may replace, as one that lists Config.ini replaces the vendor's file.
inline constexpr char kSettingsFileName[] = "Updater.ini";

// The newest root of trust this installation verified, and its new copy: an entry of either
// name could set the chain back.
inline constexpr char kRootFileName[] = ".updater-root";
inline constexpr char kRootWorkFileName[] = ".updater-root.new";

// All of the above.
inline constexpr std::array<const char*, 8> kOwnFileNames = {
    kStateFileName, kStateWorkFileName, kEntriesFileName, kEntriesWorkFileName,
    kLockFileName,  kSettingsFileName,  kRootFileName,    kRootWorkFileName};
