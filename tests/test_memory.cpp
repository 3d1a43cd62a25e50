// The write blocks' memory: aligned as direct I/O and huge pages need it, and where the
// system offers huge pages, eligible for them, since a fault per 4 KiB page is what it saves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/Memory.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::string ReadAll(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The /proc/self/smaps record of the mapping that holds `at`; empty when none does.
std::string MappingOf(std::uintptr_t at) {
  std::istringstream smaps(ReadAll("/proc/self/smaps"));
  std::string line, record;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      if (inside) return record;
      inside = from <= at && at < to;
      record.clear();
    }
    if (inside) record += line + "\n";
  }
  return inside ? record : std::string();
}

// The value after `name` in an smaps record.
std::string Field(const std::string& record, const std::string& name) {
  const std::size_t at = record.find(name);
  if (at == std::string::npos) return {};
  std::istringstream rest(record.substr(at + name.size()));
  std::string value;
  rest >> value;
  return value;
}

}  // namespace

TEST(LargePages, AreAlignedWritableAndEligibleForHugePages) {
  constexpr std::size_t kSize = 2 * kHugePage;
  TLargePages pages = AllocateLargePages(kSize);
  ASSERT_NE(pages.get(), nullptr);
  const auto at = reinterpret_cast<std::uintptr_t>(pages.get());
  EXPECT_EQ(at % kHugePage, 0u);

  std::memset(pages.get(), 0x5a, kSize);  // a page that cannot be written ends the test here
  EXPECT_EQ(pages.get()[kSize - 1], 0x5a);

  const std::string mapping = MappingOf(at);
  ASSERT_FALSE(mapping.empty());
  const bool hugePagesOffered =
      ReadAll("/sys/kernel/mm/transparent_hugepage/enabled").find("[never]") == std::string::npos;
  if (hugePagesOffered) {
    EXPECT_EQ(Field(mapping, "THPeligible:"), "1") << mapping;
  }
}

TEST(LargePages, GoBackToTheSystemWhenFreed) {
  TLargePages pages = AllocateLargePages(kHugePage);
  const auto at = reinterpret_cast<std::uintptr_t>(pages.get());
  ASSERT_FALSE(MappingOf(at).empty());
  pages.reset();
  EXPECT_TRUE(MappingOf(at).empty());
}
