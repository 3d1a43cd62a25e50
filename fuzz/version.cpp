// The input holds three version texts separated by the first two '\n' (the last may hold more);
// the version rule must be a strict order on non-empty texts, by unsigned bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Check.h"
#include "core/GlobalFunction.h"

namespace {

// The rule restated: both non-empty, local first by bytes compared as unsigned (as memcmp does).
bool NewerByRule(const std::string& local, const std::string& remote) {
  if (local.empty() || remote.empty()) return false;
  const int order = std::memcmp(local.data(), remote.data(), std::min(local.size(), remote.size()));
  return order < 0 || (order == 0 && local.size() < remote.size());
}

std::array<std::string, 3> Split(std::string_view input) {
  std::array<std::string, 3> parts;
  std::size_t part = 0;
  for (std::size_t end; part < 2 && (end = input.find('\n')) != std::string_view::npos; ++part) {
    parts[part] = input.substr(0, end);
    input.remove_prefix(end + 1);
  }
  parts[part] = input;
  return parts;
}

void CheckPair(const std::string& a, const std::string& b) {
  const bool forward = IsNewer(a, b);
  const bool backward = IsNewer(b, a);
  FUZZ_CHECK(forward == NewerByRule(a, b));
  FUZZ_CHECK(!(forward && backward));
  if (forward) FUZZ_CHECK(!a.empty() && !b.empty());
  // Distinct non-empty texts are always ordered one way.
  if (!a.empty() && !b.empty() && a != b) FUZZ_CHECK(forward || backward);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [a, b, c] = Split({reinterpret_cast<const char*>(data), size});
  for (const std::string* text : {&a, &b, &c}) FUZZ_CHECK(!IsNewer(*text, *text));
  CheckPair(a, b);
  CheckPair(b, c);
  CheckPair(a, c);
  if (IsNewer(a, b) && IsNewer(b, c)) FUZZ_CHECK(IsNewer(a, c));
  if (IsNewer(c, b) && IsNewer(b, a)) FUZZ_CHECK(IsNewer(c, a));
  return 0;
}
