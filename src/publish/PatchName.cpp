/*
 * Builds a patch's name from a file's name and a digest, and recognises such names by cutting off
 * the fixed-length ending and looking up the rest.
 */
#include "publish/PatchName.h"

#include <string_view>

namespace {

constexpr std::string_view kFrom = ".from-";
constexpr std::string_view kEnd = ".zst";
constexpr std::size_t kHexDigits = 64;

bool IsLowerHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string PatchName(const std::string& name, const TSha256Digest& from) {
  return name + std::string(kFrom) + ToHex(from) + std::string(kEnd);
}

bool IsPatchOfAny(const std::string& name, const std::set<std::string>& names) {
  const std::size_t tail = kFrom.size() + kHexDigits + kEnd.size();
  // The tail is 6 + 64 + 4 = 74 bytes, so a name that short has no file name before it.
  if (name.size() <= tail || !name.ends_with(kEnd)) return false;
  const std::string_view rest = std::string_view(name).substr(name.size() - tail);
  if (!rest.starts_with(kFrom) || !IsLowerHex(rest.substr(kFrom.size(), kHexDigits))) return false;
  return names.contains(name.substr(0, name.size() - tail));
}
