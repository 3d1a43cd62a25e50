#include "cli/ConsoleModes.h"

#include <cstdio>

#include "cli/ConsolePresenter.h"
#include "core/GlobalFunction.h"
#include "engine/Rollback.h"
#include "engine/UpdateRun.h"

TRunOutcome RunOnConsole(TRunPlatform platform, const TCommandLine& cl, bool terminal) {
  TConsolePresenter console(stderr, terminal, cl.Yes, platform.clock);
  TUpdateRun run(platform, console);
  run.SetCheckOnly(cl.Mode == TRunMode::Check);
  run.SetUnattended(true);
  run.SetWaitPid(cl.WaitPid);
  if (run.Execute()) run.StopUpdate();
  const TRunOutcome outcome = run.Outcome();
  if (cl.Mode == TRunMode::Check && outcome == TRunOutcome::UpdateAvailable)
    std::printf("update available: %s\n", run.GetVersion(run.ListFile).c_str());
  if (cl.Mode == TRunMode::Check && outcome == TRunOutcome::UpToDate) std::printf("up to date\n");
  std::fflush(stdout);
  return outcome;
}

int RollBackOnConsole(TRunFiles& files) {
  TRunLog log(files);
  log.SetPath(LogFilePath(ConfigFile, AppPath));
  const TRollbackResult result = RollBack(files, log);
  if (result.locked) {
    std::fprintf(stderr, "另一个升级正在进行中\n");
    return ExitFailed;
  }
  for (const std::string& name : result.restored)
    std::fprintf(stderr, "restored %s\n", name.c_str());
  for (const std::string& why : result.failures)
    std::fprintf(stderr, "not restored %s\n", why.c_str());
  for (const std::string& name : result.removed) std::fprintf(stderr, "removed %s\n", name.c_str());
  if (!result.landed.empty())
    std::fprintf(stderr, "nothing to roll back: version %s was installed whole\n",
                 result.landed.c_str());
  else if (result.restored.empty() && result.failures.empty())
    std::fprintf(stderr, "nothing to roll back\n");
  return result.failures.empty() ? ExitUpToDate : ExitFailed;
}
