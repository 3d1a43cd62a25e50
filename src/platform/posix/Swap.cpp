#include "platform/posix/Swap.h"

#include <cerrno>
#include <cstring>

#include "platform/posix/Files.h"

namespace {

// Why link() fails where the file system, or its rules, gives a file no second name: FAT, some
// FUSE systems, or protected_hardlinks for a file of another user's.
bool NoSecondName(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

// What failed, on which names, and the system's reason (errno as the call left it).
std::string Failed(const char* call, const std::string& from, const std::string& to = {}) {
  return std::string(call) + " " + from + (to.empty() ? "" : " to " + to) + ": " +
         std::strerror(errno);
}

// Removes what holds `path`; none there is fine. False with errno set when something stays.
bool RemoveLeftover(const std::string& path) {
  return DeleteFile(path) || errno == ENOENT;
}

enum class TLinked { Done, LeftoverStays, Failed };

// Gives `installed` its second name `old`. A leftover under `old` goes first, looked for only
// when the name is taken: most swaps find none, and skip a removal that would fail. Unless
// Done, errno is the failed call's.
TLinked LinkWithoutLeftover(const std::string& installed, const std::string& old) {
  if (LinkFile(installed, old)) return TLinked::Done;
  if (errno != EEXIST) return TLinked::Failed;
  if (!RemoveLeftover(old)) return TLinked::LeftoverStays;
  return LinkFile(installed, old) ? TLinked::Done : TLinked::Failed;
}

}  // namespace

std::string SwapFileIn(const std::string& installed, const std::string& copy,
                       const std::string& old) {
  if (!FileExists(installed))
    return RenameFile(copy, installed) ? "" : Failed("rename", copy, installed);
  // The installed copy gets its second name first and the new copy then moves over the
  // installed name: that name never goes missing, and the previous copy has its own name before
  // the new one takes its place, so a rollback finds it whenever the process dies.
  const TLinked linked = LinkWithoutLeftover(installed, old);
  if (linked == TLinked::Done) {
    if (ReplaceName(copy, installed)) return {};
    const std::string why = Failed("rename", copy, installed);
    DeleteFile(old);
    return why;
  }
  if (linked == TLinked::LeftoverStays) return Failed("remove", old);
  if (!NoSecondName(errno)) return Failed("link", installed, old);
  // No second name: the ways below need `old` free, whatever the link found.
  if (!RemoveLeftover(old)) return Failed("remove", old);
  // One atomic exchange, then the previous copy moves from the copy's name to its own; only a
  // death between the two leaves it under the copy's name.
  switch (ExchangeFiles(copy, installed)) {
    case TExchangeResult::Done: {
      if (RenameFile(copy, old)) return {};
      const std::string why = Failed("rename", copy, old);
      ExchangeFiles(copy, installed);  // put the installed file back
      return why;
    }
    case TExchangeResult::Failed:
      return Failed("exchange", copy, installed);
    case TExchangeResult::Unsupported:
      break;
  }
  // Neither: two renames, the only way left.
  if (!RenameFile(installed, old)) return Failed("rename", installed, old);
  if (RenameFile(copy, installed)) return {};
  const std::string why = Failed("rename", copy, installed);
  RenameFile(old, installed);
  return why;
}

std::string PutFileBack(const std::string& old, const std::string& installed) {
  if (!IsRegularFile(old)) return "not a regular file, nothing restored through it";
  if (!PathExists(installed))
    return RenameFile(old, installed) ? "" : std::string("rename: ") + std::strerror(errno);
  switch (ExchangeFiles(old, installed)) {
    case TExchangeResult::Done:
      DeleteFile(old);  // now the newer copy
      return {};
    case TExchangeResult::Failed:
      return std::string("exchange: ") + std::strerror(errno);
    case TExchangeResult::Unsupported:
      break;
  }
  return ReplaceName(old, installed) ? "" : std::string("rename: ") + std::strerror(errno);
}
