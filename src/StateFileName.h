#pragma once
// The names of the small state file the updater keeps in the application directory (the
// newest PUBLISHED of a verified list) and of the new copy that is renamed over it. No list
// entry may take either name, or a download could set the state back.
inline constexpr char kStateFileName[] = ".updater-state";
inline constexpr char kStateWorkFileName[] = ".updater-state.new";
