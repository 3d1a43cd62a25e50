// The whole input is one URL: its file name and the plain-name test on it and on the URL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "core/GlobalFunction.h"

namespace {

// The plain-name rule restated: holds none of '\', ':', '/', NUL and is neither "." nor "..",
// nor the name of a file the updater keeps for itself (its run's lock is refused elsewhere).
bool PlainByRule(const std::string& name) {
  for (const char c : name) {
    if (c == '\\' || c == ':' || c == '/' || c == '\0') return false;
  }
  for (const char* own : {".", "..", ".updater-state", ".updater-state.new", ".updater-entries",
                          ".updater-entries.new", "Updater.ini"}) {
    if (name == own) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string name = GetUrlFileName(url);

  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(url.ends_with(name));
  // With no '/' in the name, this pins it to the whole text after the last '/' of the URL.
  const std::size_t before = url.size() - name.size();
  FUZZ_CHECK(before == 0 || url[before - 1] == '/');
  FUZZ_CHECK(GetUrlFileName(name) == name);

  FUZZ_CHECK(IsPlainFileName(name) == PlainByRule(name));
  FUZZ_CHECK(IsPlainFileName(url) == PlainByRule(url));
  return 0;
}
