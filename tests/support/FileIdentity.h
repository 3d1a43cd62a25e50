#pragma once
// Which file a name holds, as the system tells files apart (device and inode, or volume and
// file index): the same identity later means the file was never replaced.
#include <cstdint>
#include <string>
#include <utility>

namespace test_support {

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// {0, 0} when nothing can be opened at `path` (UTF-8).
FileIdentity IdentityOf(const std::string& path);

}  // namespace test_support
