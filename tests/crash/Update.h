#pragma once
// The update the crash tests interrupt: what is installed before it and what the server has.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace crash {

// One file the update list names.
struct ListedFile {
  std::string name;
  std::optional<std::string> installed;  // none: the update brings it
  std::string served;
  std::filesystem::perms perms = std::filesystem::perms::none;  // of the installed copy
  // A patch from the installed copy to the served one, listed with both files' sizes and
  // hashes and served as NAME.patch; empty: the file comes whole.
  std::string patch;
};

struct Update {
  std::vector<ListedFile> files;
  std::string config;  // Config.ini as installed, pointing at the list; the list names it too
  std::string list;    // the update list as served
};

// Names in the application directory the update must leave exactly as they were.
inline const std::string kConfigName = "Config.ini";
inline const std::string kUserDataName = "user.dat";
inline const std::string kUserData = "settings the update must not touch\n";
inline const std::string kListName = "list.ini";
// The updater's lock file, left in place after every run.
inline const std::string kLockName = ".updater.lock";

// Config.ini with the new version, five replaced files (a few bytes to a few MiB, one
// executable, one shrinking, one moved as a zstd patch that the run decodes) and one new.
// `urlBase` is "http://127.0.0.1:<port>".
Update MakeUpdate(const std::string& urlBase);

// Writes the installed state into `appDir`.
void Install(const std::string& appDir, const Update& update);

}  // namespace crash
