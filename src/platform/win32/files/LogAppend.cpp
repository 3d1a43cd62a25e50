// The diagnosis log on Windows: a regular file of one name, appended to, moved to PATH.1 at
// its limit, each line stamped with the local time.
#include "core/LogLine.h"
#include "platform/win32/files/NewFile.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/files/PlainFile.h"
#include "platform/win32/files/Win32RunFiles.h"
#include "platform/win32/system/SystemError.h"

namespace {

TLocalTime Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::optional<TFileHandle> OpenLog(const std::string& path, TPlainFileInfo& info) {
  return OpenPlainFile(path, FILE_APPEND_DATA, OPEN_ALWAYS, &info);
}

}  // namespace

std::string TWin32RunFiles::AppendLog(const std::string& path, const std::string& text,
                                      int64_t limit) {
  const std::string line = LogLine(Now(), text);
  try {
    TPlainFileInfo info;
    auto log = OpenLog(path, info);
    if (!log) return "is not a regular file of one link";
    if (LogRotates(info.size, line, limit)) {
      log.reset();
      MoveFileExW(AbsoluteWidePath(path).c_str(), AbsoluteWidePath(path + ".1").c_str(),
                  MOVEFILE_REPLACE_EXISTING);
      log = OpenLog(path, info);
      if (!log) return "is not a regular file of one link";
    }
    WriteAll(*log, line, path);
    return {};
  } catch (const TWin32Error& e) {
    // The caller names the log; the system's reason is what it lacks, as on Linux.
    return SystemErrorText(e.Code());
  }
}
