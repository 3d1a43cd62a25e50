#pragma once
// Judges an application directory against the update: after a run that died part-way, and
// after a run that finished.
#include <string>
#include <vector>

#include "Update.h"

namespace crash {

// The listed Config.ini, which records the update's version.
const ListedFile& ConfigEntry(const Update& update);
// Whether `appDir`'s Config.ini already records the new version.
bool VersionRecorded(const std::string& appDir, const Update& update);

// What is wrong with `appDir` after a run was killed; empty when every installed file is whole
// (its old or its new version), a brand-new file is absent or whole, left-overs are only the
// updater's own working files, and the new version is recorded only with every file new.
std::vector<std::string> FindDamage(const std::string& appDir, const Update& update);

// What keeps `appDir` from being the finished update; empty when every file is the new
// version and nothing else is left.
std::vector<std::string> FindUnfinished(const std::string& appDir, const Update& update);

// What keeps `appDir` from holding one release whole after a rollback: every file of the old
// release old (a file only the new one brings may stay: nothing recorded its absence), or every
// listed file new; and no working copy of either left.
std::vector<std::string> FindMixedRelease(const std::string& appDir, const Update& update);

// One line: each listed file as old, new, absent or damaged, then the left-over working files.
std::string DescribeState(const std::string& appDir, const Update& update);

}  // namespace crash
