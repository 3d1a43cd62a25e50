// The names Windows cannot hold, after the rules of Win32 path handling and NTFS.
#include "core/WindowsNames.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "core/Utf8.h"
#include "core/WindowsCase.h"

namespace windows_names {

namespace {

bool IsControl(char32_t c) {
  return c < 0x20;
}

bool IsReserved(char32_t c) {
  return std::u32string_view(U"<>\"/\\|?*:").find(c) != std::u32string_view::npos;
}

// The digits COM and LPT take: 0 to 9 and the superscripts ¹ ² ³, which Win32 also maps to
// the ports.
bool IsPortDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

// Win32 opens a device for the part before the first dot, with blanks before the dot dropped:
// "nul.txt" and "NUL .txt" are both the null device.
bool IsDevice(const std::u32string& upper) {
  std::u32string base = upper.substr(0, upper.find(U'.'));
  while (!base.empty() && base.back() == U' ') base.pop_back();
  for (std::u32string_view device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"})
    if (base == device) return true;
  return base.size() == 4 && (base.starts_with(U"COM") || base.starts_with(U"LPT")) &&
         IsPortDigit(base[3]);
}

bool IsAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// NAME~N.EXT as a short (8.3) name: at most eight before the dot, at most three after it.
bool LooksLikeShortName(const std::u32string& name) {
  const std::size_t dot = name.find(U'.');
  const std::size_t baseLength = dot == std::u32string::npos ? name.size() : dot;
  if (baseLength > 8 || (dot != std::u32string::npos && name.size() - dot - 1 > 3)) return false;
  if (name.find(U'.', dot == std::u32string::npos ? name.size() : dot + 1) != std::u32string::npos)
    return false;
  const std::size_t tilde = name.rfind(U'~', baseLength);
  if (tilde == std::u32string::npos || tilde == 0 || tilde + 1 >= baseLength) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(tilde) + 1,
                     name.begin() + static_cast<std::ptrdiff_t>(baseLength), IsAsciiDigit);
}

TFault CharacterFault(const std::u32string& name) {
  for (char32_t c : name) {
    if (IsControl(c)) return TFault::ControlCharacter;
    if (IsReserved(c)) return TFault::ReservedCharacter;
  }
  return TFault::None;
}

std::optional<std::u32string> Folded(std::string_view name) {
  auto points = DecodeUtf8(name);
  if (!points) return std::nullopt;
  return UpcaseLikeWindows(std::move(*points));
}

// Every name with its folded form; names that are not UTF-8 are left out.
std::multimap<std::u32string, std::size_t> FoldedIndex(const std::vector<std::string>& names) {
  std::multimap<std::u32string, std::size_t> index;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (auto folded = Folded(names[i])) index.emplace(std::move(*folded), i);
  return index;
}

// Whether another entry's name, differing in bytes, folds to the same text as entry `i`.
bool CollidesInCase(const std::multimap<std::u32string, std::size_t>& index,
                    const std::vector<std::string>& names, std::size_t i) {
  const auto [first, last] = index.equal_range(*Folded(names[i]));
  return std::any_of(first, last,
                     [&](const auto& other) { return names[other.second] != names[i]; });
}

// Whether entry `i` folds to another entry's work name or to one of the updater's own files.
bool CollidesWithWorkName(const std::vector<std::string>& names,
                          const std::vector<std::string>& ownFiles, std::size_t i) {
  const std::u32string folded = *Folded(names[i]);
  for (const std::string& own : ownFiles)
    if (Folded(own) == folded) return true;
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (j == i) continue;
    for (const char* suffix : {".bak", ".del"})
      if (Folded(names[j] + suffix) == folded) return true;
  }
  return false;
}

}  // namespace

TFault NameFault(std::string_view name) {
  if (name.empty()) return TFault::Empty;
  const auto upper = Folded(name);
  if (!upper) return TFault::NotUtf8;
  if (const TFault fault = CharacterFault(*upper); fault != TFault::None) return fault;
  if (upper->back() == U'.' || upper->back() == U' ') return TFault::TrailingDotOrSpace;
  if (IsDevice(*upper)) return TFault::Device;
  if (LooksLikeShortName(*upper)) return TFault::ShortNameAlias;
  return TFault::None;
}

std::vector<TRefusal> RefusedNames(const std::vector<std::string>& names,
                                   const std::vector<std::string>& ownFiles) {
  const auto index = FoldedIndex(names);
  std::vector<TRefusal> refused;
  for (std::size_t i = 0; i < names.size(); ++i) {
    TFault fault = NameFault(names[i]);
    if (fault == TFault::None && CollidesInCase(index, names, i)) fault = TFault::CaseCollision;
    if (fault == TFault::None && CollidesWithWorkName(names, ownFiles, i))
      fault = TFault::WorkNameCollision;
    if (fault != TFault::None) refused.push_back({i, fault});
  }
  return refused;
}

std::optional<std::size_t> Utf16Length(std::string_view name) {
  const auto points = DecodeUtf8(name);
  if (!points) return std::nullopt;
  std::size_t units = 0;
  for (const char32_t c : *points) units += c > 0xFFFF ? 2 : 1;  // a surrogate pair
  return units;
}

std::string ComparisonKey(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' ')) --end;
  const auto upper = Folded(name.substr(0, end));
  return upper ? EncodeUtf8(*upper) : std::string(name);
}

const char* Describe(TFault fault) {
  switch (fault) {
    case TFault::None:
      return "a name Windows can hold";
    case TFault::Empty:
      return "an empty name";
    case TFault::NotUtf8:
      return "a name that is not UTF-8";
    case TFault::Device:
      return "a device name such as CON or NUL";
    case TFault::TrailingDotOrSpace:
      return "a name ending in a dot or a space";
    case TFault::ReservedCharacter:
      return "a name holding one of < > \" / \\ | ? * :";
    case TFault::ControlCharacter:
      return "a name holding a control character";
    case TFault::ShortNameAlias:
      return "a name of the form NAME~1.EXT, which may be another file's short name";
    case TFault::CaseCollision:
      return "a name that differs from another entry's in case alone";
    case TFault::WorkNameCollision:
      return "a name equal to another entry's work file or to the updater's own file, "
             "ignoring case";
  }
  return "an unknown fault";
}

}  // namespace windows_names
