#pragma once
// The names of the small state file the updater keeps in the application directory (the
// newest PUBLISHED of a verified list) and of the new copy that is renamed over it. No list
// entry may take either name, or a download could set the state back.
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
