// What updater.exe decides before a run: a --wait it cannot keep stops it before any request.
#include <gtest/gtest.h>

#include <string>

#include "app/win32/WindowsModes.h"
#include "cli/CommandLine.h"
#include "platform/win32/process/Win32ProcessWatch.h"

namespace {

HANDLE Refused(DWORD, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
HANDLE Gone(DWORD, DWORD) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}
// Ignores the id asked for and opens the test's own process, so 4242 need not exist.
HANDLE Itself(DWORD access, DWORD) {
  return OpenProcess(access, FALSE, GetCurrentProcessId());
}

TEST(UnkeptWait, OnlyAProcessThatRefusesToBeWaitedForStopsTheRun) {
  const struct {
    const char* what;
    int64_t pid;
    TProcessOpener open;
    const char* refusal;
  } cases[] = {
      {"no --wait", 0, Refused, ""},
      {"a process that refuses", 4242, Refused, "cannot wait for process 4242: "},
      {"a process that has ended", 4242, Gone, ""},
      {"a process that lets itself be waited for", 4242, Itself, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCommandLine cl;
    cl.Mode = TRunMode::Quiet;
    cl.WaitPid = c.pid;
    TWin32ProcessWatch processes(c.open);
    EXPECT_TRUE(UnkeptWait(cl, processes).starts_with(c.refusal));
    // Every string starts with "", so the line above proves nothing for the cases without a
    // refusal; this one does.
    EXPECT_EQ(UnkeptWait(cl, processes).empty(), *c.refusal == '\0');
  }
}

}  // namespace
