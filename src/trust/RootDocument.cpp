/*
 * Turns the text of a root document into a TRootDocument, or into a Malformed result that says
 * which part is wrong. ReadSection first gathers [ROOT] into a map, and ParseRootDocument then
 * takes the fields from it one by one. Both key lists are read before their thresholds, because a
 * threshold is bounded by the number of keys found. The first failure ends the parse and may leave
 * `root` partly filled, so it counts only after an Ok result.
 */
#include "trust/RootDocument.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/ListDate.h"
#include "trust/SignatureSet.h"

namespace {

using minisign::TError;
using minisign::TResult;

TResult Malformed(std::string reason) {
  return {TError::Malformed, "root document: " + std::move(reason)};
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A plain decimal number of up to 12 digits.
std::optional<std::int64_t> Number(std::string_view text) {
  // Twelve digits keep the value at 999999999999 or less, so the multiplication below cannot
  // overflow. A sign or an inner space fails the digit check.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The [ROOT] section's values by upper-case name; fails on a name given twice.
TResult ReadSection(std::string_view text, std::map<std::string, std::string>& values) {
  bool inRoot = false, sawRoot = false;
  while (!text.empty()) {
    // A last line without a line break ends at the text's size; the cap on the next prefix keeps
    // `end + 1` from passing it.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return Malformed("section line \"" + std::string(line) + "\"");
      // Another section's header turns `inRoot` off, so the lines after it are skipped unread,
      // even those without '='.
      inRoot = Upper(Trim(line.substr(1, line.size() - 2))) == "ROOT";
      if (inRoot && sawRoot) return Malformed("[ROOT] given twice");
      sawRoot = sawRoot || inRoot;
      continue;
    }
    if (!inRoot) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Malformed("line without '=' in [ROOT]");
    const std::string name = Upper(Trim(line.substr(0, eq)));
    // Names are upper-cased before they are stored, so "key1" and "KEY1" collide here and fail
    // instead of one silently winning.
    if (!values.emplace(name, std::string(Trim(line.substr(eq + 1)))).second)
      return Malformed(name + " given twice");
  }
  if (!sawRoot) return Malformed("no [ROOT] section");
  return {};
}

// PREFIX1, PREFIX2 ... up to the first missing one; no PREFIXn may lie past it.
TResult ReadKeys(const std::map<std::string, std::string>& values, const std::string& prefix,
                 std::vector<minisign::TPublicKey>& keys) {
  keys.clear();
  // Goes one past the limit so that a key numbered 65 is found and refused with its own message.
  for (std::size_t n = 1; n <= kMaxRootKeys + 1; ++n) {
    const auto at = values.find(prefix + std::to_string(n));
    if (at == values.end()) break;
    if (n > kMaxRootKeys)
      return Malformed("more than " + std::to_string(kMaxRootKeys) + " " + prefix + "s");
    minisign::TPublicKey key;
    if (TResult r = minisign::ParsePublicKey(at->second, key); !r.Ok())
      return Malformed(at->first + ": " + r.reason);
    // A repeated key would raise the key count, and with it the highest threshold accepted,
    // without adding another signer.
    for (const auto& other : keys)
      if (SameKey(other, key)) return Malformed(at->first + " repeats an earlier " + prefix);
    keys.push_back(key);
  }
  // Finds keys the loop above never reached. With KEY1, KEY2 and KEY4 it stopped at 3 holding two
  // keys, so KEY4 has index 4 > 2 and fails. KEY02 fails for its leading zero, while a name whose
  // rest is not a number is passed over.
  for (const auto& [name, value] : values) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    const auto index = Number(digits);
    if (index &&
        (digits.front() == '0' || *index < 1 || static_cast<std::size_t>(*index) > keys.size()))
      return Malformed(name + " does not follow " + prefix + "1 to " + prefix +
                       std::to_string(keys.size()) + " without a gap");
  }
  return {};
}

TResult ReadThreshold(const std::map<std::string, std::string>& values, const std::string& name,
                      std::size_t keyCount, std::size_t& threshold) {
  const auto at = values.find(name);
  const auto value = at == values.end() ? std::nullopt : Number(at->second);
  // With no keys the range from 1 to `keyCount` is empty, so a document without KEY1 or ROOTKEY1
  // fails here whatever threshold it gives.
  if (!value || *value < 1 || static_cast<std::size_t>(*value) > keyCount)
    return Malformed(name + " must be a number from 1 to the " + std::to_string(keyCount) +
                     " keys it counts");
  threshold = static_cast<std::size_t>(*value);
  return {};
}

}  // namespace

TResult ParseRootDocument(std::string_view text, TRootDocument& root) {
  // Starts from the defaults so that nothing of an earlier document stays in a reused `root`.
  root = TRootDocument{};
  std::map<std::string, std::string> values;
  if (TResult r = ReadSection(text, values); !r.Ok()) return r;
  const auto version = values.count("VERSION") ? Number(values["VERSION"]) : std::nullopt;
  if (!version || *version < 1) return Malformed("VERSION must be a number from 1");
  root.version = *version;
  root.expires = values.count("EXPIRES") ? ParseListDate(values["EXPIRES"]) : std::nullopt;
  if (!root.expires) return Malformed("EXPIRES must be a date such as 2027-12-01T00:00:00Z");
  if (TResult r = ReadKeys(values, "KEY", root.keys); !r.Ok()) return r;
  if (TResult r = ReadKeys(values, "ROOTKEY", root.rootKeys); !r.Ok()) return r;
  if (TResult r = ReadThreshold(values, "THRESHOLD", root.keys.size(), root.threshold); !r.Ok())
    return r;
  return ReadThreshold(values, "ROOTTHRESHOLD", root.rootKeys.size(), root.rootThreshold);
}

// Leaves the other fields at their defaults: version 0, no expiry and both thresholds 1.
TRootDocument RootFromPublicKeys(const std::vector<minisign::TPublicKey>& keys) {
  TRootDocument root;
  root.keys = keys;
  root.rootKeys = keys;
  return root;
}
