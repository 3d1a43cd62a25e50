#include "core/GlobalFunction.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/StateFileName.h"

std::string AppPath;
std::string ConfigFile;
#ifdef _WIN32
std::string AppFileName = "updater.exe";
#else
std::string AppFileName = "updater";
#endif

namespace {

#ifdef _WIN32
// Windows takes either separator; the one added is the one it shows.
constexpr char kSeparator = '\\';
bool EndsWithSeparator(const std::string& dir) {
  return dir.back() == '/' || dir.back() == '\\';
}
#else
constexpr char kSeparator = '/';
bool EndsWithSeparator(const std::string& dir) {
  return dir.back() == '/';
}
#endif

std::string WithTrailingSeparator(std::string dir) {
  if (dir.empty() || !EndsWithSeparator(dir)) dir += kSeparator;
  return dir;
}

// The running executable's full path, or empty when it cannot be found.
std::string ExecutablePath() {
  std::error_code error;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || exe.find('/') == std::string::npos) return {};
  return exe;
}

std::string CurrentDir() {
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  return error ? std::string("./") : cwd;
}

// Compares bytes as unsigned values so that bytes >= 0x80 sort after ASCII, whatever the
// signedness of char.
unsigned char AsByte(char c) {
  return static_cast<unsigned char>(c);
}

}  // namespace

void InitGlobalFunction() {
  const std::string exe = ExecutablePath();
  if (exe.empty())
    SetAppPath(CurrentDir());
  else
    SetProgramPath(exe);
}

void SetProgramPath(const std::string& executable) {
#ifdef _WIN32
  const std::size_t slash = executable.find_last_of("\\/");
#else
  const std::size_t slash = executable.rfind('/');
#endif
  SetAppPath(executable.substr(0, slash + 1));  // npos + 1 is 0: no directory part
  AppFileName = executable.substr(slash + 1);
}

void SetAppPath(const std::string& dir) {
  AppPath = WithTrailingSeparator(dir);
  ConfigFile = AppPath + "Config.ini";
}

std::string GetUrlFileName(const std::string& url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool IsNewer(const std::string& local, const std::string& remote) {
  if (local.empty() || remote.empty()) return false;
  return std::ranges::lexicographical_compare(local, remote, {}, AsByte, AsByte);
}

bool IsPlainFileName(const std::string& name) {
  if (name == "." || name == "..") return false;
  // The updater's own state, the record of its entries, or the installation's settings: an
  // entry of that name would set back what it records, or replace what the administrator chose.
  if (name == kStateFileName || name == kStateWorkFileName || name == kSettingsFileName)
    return false;
  if (name == kEntriesFileName || name == kEntriesWorkFileName) return false;
  // '/' cannot survive GetUrlFileName; rejecting it too keeps this check sufficient on its own.
  // A NUL would end the path early, on the installed file itself.
  return name.find_first_of(std::string_view("\\:/\0", 4)) == std::string::npos;
}
