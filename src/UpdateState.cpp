#include "UpdateState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>

#include "ListDate.h"
#include "StateFileName.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace {

constexpr std::string_view kPrefix = "PUBLISHED=";

// More than the one line ever holds: a longer file is not one of ours.
constexpr std::size_t kMaxStateSize = 256;

// The whole content of a regular file at `path`, not following a symlink and not waiting on a
// FIFO; nothing when there is none or it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[kMaxStateSize + 1];
    ssize_t got = -1;
    do got = ::read(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got >= 0 && static_cast<std::size_t>(got) <= kMaxStateSize)
      text.emplace(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// The value of an [INFO] key of the list; nothing when the key is absent. An empty value is
// given, and is no date.
std::optional<std::string> InfoValue(const TMemIniFile& list, const char* key) {
  static const std::string kAbsent = "\n";  // no value can hold a line break
  std::string value = list.ReadString("INFO", key, kAbsent);
  if (value == kAbsent) return std::nullopt;
  return value;
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<std::int64_t> ReadNewestPublished(const std::string& appPath) {
  const std::optional<std::string> text = ReadSmallFile(appPath + kStateFileName);
  if (!text || !text->starts_with(kPrefix) || !text->ends_with('\n')) return std::nullopt;
  std::string_view value(*text);
  value.remove_prefix(kPrefix.size());
  value.remove_suffix(1);
  return ParseListDate(value);
}

void WriteNewestPublished(const std::string& appPath, std::int64_t published) {
  const std::string work = appPath + kStateWorkFileName;
  const std::string state = appPath + kStateFileName;
  const std::string line = std::string(kPrefix) + FormatListDate(published) + "\n";
  try {
    TFileStream file(work);
    file.Write(line.data(), line.size());
    file.Sync();
    file.Close();
  } catch (const EFileError&) {
    DeleteFile(work);
    throw;
  }
  // A rename replaces the name itself: a symlink there is replaced, its target never written.
  if (!ReplaceName(work, state)) {
    const int error = errno;
    DeleteFile(work);
    throw EFileError("cannot rename \"" + work + "\" to", state, error);
  }
  SyncDirectory(appPath);
}

TListFreshnessCheck CheckSavedListFreshness(const std::string& listFile,
                                            const std::string& appPath) {
  const TMemIniFile list(listFile);
  const std::optional<std::int64_t> seen = ReadNewestPublished(appPath);
  TListFreshnessCheck check;
  check.verdict =
      JudgeFreshness(InfoValue(list, "PUBLISHED"), InfoValue(list, "EXPIRES"), seen, Now());
  const std::optional<std::int64_t> published = check.verdict.published;
  if (check.verdict.freshness != TFreshness::Fresh || !published || (seen && *seen >= *published))
    return check;
  try {
    WriteNewestPublished(appPath, *published);
  } catch (const EFileError& e) {
    check.stateError = e.what();
  }
  return check;
}
