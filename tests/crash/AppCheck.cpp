/*
 * Compares what is on disk in an application directory with the old and new contents held in an
 * Update, and reports each mismatch as a line of text; an empty result means the check passed.
 * After a kill, directory entries are matched against the states a run may leave, then the listed
 * names are checked for absence. The checks for a finished update and for a rollback go through
 * the listed files first and then look for left-over names. No state is kept between calls: the
 * directory is read afresh, so the updater must have ended before a check starts.
 */
#include "AppCheck.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/StateFileName.h"

namespace crash {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
// Callers that must tell them apart also look at the name or call fs::exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An empty `part` is a prefix of everything, so a working file that was created but not yet
// written passes.
bool IsPrefixOf(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// `what` is both the label and the path that is read, so it must be a full path. A 5-byte file
// without an old version gives "NAME (5 bytes; old none, new 9)".
std::string Sizes(const std::string& what, const ListedFile& f) {
  std::string text = what + " (" + std::to_string(ReadAll(what).size()) + " bytes; old ";
  text += f.installed ? std::to_string(f.installed->size()) : std::string("none");
  return text + ", new " + std::to_string(f.served.size()) + ")";
}

// A file that only the update brings has no old version, so this is false for it whatever the
// content.
bool IsOld(const std::string& content, const ListedFile& f) {
  return f.installed && content == *f.installed;
}

// An installed name: whole, old or new, with the permission bits it had.
void CheckInstalled(const fs::path& path, const ListedFile& f, std::vector<std::string>& out) {
  const std::string content = ReadAll(path);
  if (content != f.served && !IsOld(content, f))
    out.push_back(Sizes(path.string(), f) + " is neither the old nor the new version");
  const fs::perms mode = fs::status(path).permissions();
  if (f.installed && mode != f.perms) out.push_back(path.string() + " lost its permission bits");
}

// A listed file's name or one of its working copies; false for any other name.
bool CheckListedEntry(const fs::path& path, const std::string& content, const Update& u,
                      std::vector<std::string>& out) {
  const std::string name = path.filename().string();
  for (const ListedFile& f : u.files) {
    if (name == f.name) {
      // Damage is reported inside this call, and true only says the name is known; returning false
      // would add a second, misleading "unexpected" line.
      CheckInstalled(path, f, out);
      return true;
    }
    // The download in progress, or after the exchange the previous copy on its way out.
    if (name == f.name + ".bak" && (IsPrefixOf(content, f.served) || IsOld(content, f)))
      return true;
    // Unlike a download, a .del copy must be the whole old version: with "abcd" installed, "ab" is
    // refused here but could pass as a .bak if the new version began with it.
    if (name == f.name + ".del" && IsOld(content, f)) return true;
    // The patch coming down, or waiting to be decoded.
    if (!f.patch.empty() && name == f.name + ".patch" && IsPrefixOf(content, f.patch)) return true;
  }
  return false;
}

// One entry of a directory after a killed run.
void CheckLeftEntry(const fs::directory_entry& e, const Update& u, std::vector<std::string>& out) {
  const std::string name = e.path().filename().string();
  const std::string content = ReadAll(e.path());
  const std::string path = e.path().string();
  // is_regular_file follows links, so a link to a regular file needs the separate is_symlink test.
  if (!e.is_regular_file() || e.is_symlink()) {
    out.push_back(path + " is not a regular file");
  } else if (name == kUserDataName) {
    if (content != kUserData) out.push_back(path + " changed");
  } else if (name == kListName) {
    // A kill during the transfer may leave the list cut short, so a prefix is enough here;
    // FindUnfinished wants all of it.
    if (!IsPrefixOf(content, u.list)) out.push_back(path + " is not the list");
  } else if (name == kLockName) {
    if (!content.empty()) out.push_back(path + " is not an empty lock file");
  } else if (name == kEntriesFileName || name == kEntriesWorkFileName) {
    // the record of the run's entries, or its new copy that a kill left before the rename
  } else if (!CheckListedEntry(e.path(), content, u, out)) {
    out.push_back("unexpected " + path + " (" + std::to_string(content.size()) + " bytes)");
  }
}

// A directory iterator gives no fixed order; the set sorts the names, which keeps reports the same
// from run to run.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

const ListedFile& ConfigEntry(const Update& update) {
  for (const ListedFile& f : update.files)
    if (f.name == kConfigName) return f;
  throw std::logic_error("the update does not list " + kConfigName);
}

bool VersionRecorded(const std::string& appDir, const Update& update) {
  return ReadAll(fs::path(appDir) / kConfigName) == ConfigEntry(update).served;
}

std::vector<std::string> FindDamage(const std::string& appDir, const Update& update) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(appDir)) CheckLeftEntry(e, update, out);
  const std::set<std::string> names = Names(appDir);
  // The loop over the entries cannot notice a name that is absent. Only files with an old version
  // must exist, as a brand-new one may not have arrived yet.
  for (const ListedFile& f : update.files)
    if (f.installed && !names.contains(f.name)) out.push_back(f.name + " is missing");
  if (!names.contains(kUserDataName)) out.push_back(kUserDataName + " is missing");
  // The new version may be recorded only once every other file is new: otherwise the next
  // run would find nothing to do and leave a mix of two releases for good.
  if (!VersionRecorded(appDir, update)) return out;
  for (const ListedFile& f : update.files)
    if (ReadAll(fs::path(appDir) / f.name) != f.served)
      out.push_back("the new version is recorded, but " + f.name + " is not new");
  return out;
}

std::vector<std::string> FindUnfinished(const std::string& appDir, const Update& update) {
  std::vector<std::string> out;
  // The lock and the entries record may stay after a finished run but are not required. The
  // entries work file is not in the set, so it counts as left over.
  std::set<std::string> expected = {kConfigName, kUserDataName, kListName, kLockName,
                                    kEntriesFileName};
  for (const ListedFile& f : update.files) {
    expected.insert(f.name);
    const fs::path path = fs::path(appDir) / f.name;
    if (!fs::exists(path)) {
      out.push_back(path.string() + " is missing");
      // Going on to the next file avoids further lines about the content and permissions of a file
      // that is not there.
      continue;
    }
    if (ReadAll(path) != f.served)
      out.push_back(Sizes(path.string(), f) + " is not the new version");
    if (f.installed && fs::status(path).permissions() != f.perms)
      out.push_back(path.string() + " lost its permission bits");
  }
  if (ReadAll(fs::path(appDir) / kUserDataName) != kUserData) out.push_back("user data changed");
  if (ReadAll(fs::path(appDir) / kListName) != update.list) out.push_back("the list is not saved");
  for (const std::string& name : Names(appDir))
    if (!expected.contains(name)) out.push_back("left over: " + name);
  return out;
}

std::vector<std::string> FindMixedRelease(const std::string& appDir, const Update& update) {
  std::vector<std::string> out;
  // Both flags start true and a single file can clear either. With A old and B new, A clears
  // `allNew` and B clears `oldRelease`, so the directory is a mix.
  bool allNew = true, oldRelease = true;
  for (const ListedFile& f : update.files) {
    const std::string content = ReadAll(fs::path(appDir) / f.name);
    // The existence test matters when the new version is empty, since a missing file would read as
    // equal to it. A brand-new file never clears `oldRelease`, whether it is there or not.
    allNew = allNew && fs::exists(fs::path(appDir) / f.name) && content == f.served;
    oldRelease = oldRelease && (!f.installed || content == *f.installed);
  }
  if (!allNew && !oldRelease) out.push_back("a mix of two releases");
  for (const std::string& name : Names(appDir))
    if (name.ends_with(".bak") || name.ends_with(".del")) out.push_back("left over: " + name);
  return out;
}

std::string DescribeState(const std::string& appDir, const Update& update) {
  std::string text;
  for (const ListedFile& f : update.files) {
    const fs::path path = fs::path(appDir) / f.name;
    const std::string content = ReadAll(path);
    // Absence is tested first because a missing file reads as empty. A line may look like "a=new
    // b=old +a.del(12)", with the size in bytes in brackets.
    const char* state = !fs::exists(path)     ? "absent"
                        : content == f.served ? "new"
                        : IsOld(content, f)   ? "old"
                                              : "DAMAGED";
    text += f.name + "=" + state + " ";
  }
  for (const std::string& name : Names(appDir))
    if (name.ends_with(".bak") || name.ends_with(".del"))
      text += "+" + name + "(" + std::to_string(fs::file_size(fs::path(appDir) / name)) + ") ";
  // Each item ends in a space, so the last one is dropped; the test protects pop_back from an
  // empty string.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace crash
