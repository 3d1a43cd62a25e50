#include "core/GlobalFunction.h"

#include <algorithm>
#include <string_view>

#include "core/StateFileName.h"

namespace {

// Compares bytes as unsigned values so that bytes >= 0x80 sort after ASCII, whatever the
// signedness of char.
unsigned char AsByte(char c) {
  return static_cast<unsigned char>(c);
}

}  // namespace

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
