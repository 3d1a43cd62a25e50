// The application a run waits for (--wait PID): that process, not a later one that the system
// gives its id, by either of the ways the process is told apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/posix/HostProcess.h"
#include "support/ChildProcess.h"
#include "support/ProcessAtPid.h"
#include "support/TempDir.h"

namespace {

using test_support::ChildProcess;
using test_support::ProcessAtPid;
using test_support::TempDir;

const struct {
  const char* name;
  THostProcess::TBy by;
} kWays[] = {{"by its pidfd", THostProcess::TBy::Handle},
             {"by its start time", THostProcess::TBy::StartTime}};

class HostProcessTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> Host() {
    return std::make_unique<ChildProcess>(
        test_support::ChildOptions{{"/bin/sleep", "60"}, {}, "/", dir / "host.out"});
  }
  TempDir dir;
};

TEST_F(HostProcessTest, AnIdGivenToAnotherProcessAfterTheHostEndedIsNotTheHost) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    auto host = Host();
    const pid_t pid = host->Pid();
    THostProcess watched(pid, way.by);
    EXPECT_TRUE(watched.Running());
    // Start times count in clock ticks: a host that ran a tick or more is always told apart.
    ::usleep(static_cast<useconds_t>(2'000'000 / ::sysconf(_SC_CLK_TCK)));
    host->Kill();
    ASSERT_TRUE(host->WaitFor(std::chrono::seconds(10)));  // reaped: the id is free
    host.reset();
    const ProcessAtPid later(pid);
    if (!later.Started()) GTEST_SKIP() << "cannot give a process a chosen id: " << later.Why();
    ASSERT_TRUE(later.Running());
    EXPECT_FALSE(watched.Running());
    // The later process itself, watched now, runs.
    EXPECT_TRUE(THostProcess(pid, way.by).Running());
  }
}

// As before: a host gone before the run was told of it has ended, also once its id is reused.
TEST_F(HostProcessTest, AHostThatIsGoneAtTheStartHasEnded) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    auto host = Host();
    const pid_t pid = host->Pid();
    host->Kill();
    ASSERT_TRUE(host->WaitFor(std::chrono::seconds(10)));
    host.reset();
    THostProcess watched(pid, way.by);
    EXPECT_FALSE(watched.Running());
    const ProcessAtPid later(pid);
    if (!later.Started()) GTEST_SKIP() << "cannot give a process a chosen id: " << later.Why();
    EXPECT_FALSE(watched.Running());
  }
}

// Ended but not yet reaped, a zombie, the host has ended; ids that name no process never run.
TEST_F(HostProcessTest, AZombieOrNoProcessAtAllHasEnded) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    auto host = Host();
    THostProcess watched(host->Pid(), way.by);
    ::kill(host->Pid(), SIGKILL);  // not reaped: ChildProcess reaps only when asked
    for (int i = 0; i < 1000 && watched.Running(); ++i) ::usleep(1000);
    EXPECT_FALSE(watched.Running());
    EXPECT_FALSE(THostProcess(host->Pid(), way.by).Running());
    for (const int64_t pid : {int64_t{0}, int64_t{-1}, int64_t{1} << 40})
      EXPECT_FALSE(THostProcess(pid, way.by).Running()) << pid;
  }
}

}  // namespace
