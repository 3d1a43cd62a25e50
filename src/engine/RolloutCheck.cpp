// The staged rollout of a newer list: whether this installation takes it yet.
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "engine/RolloutShare.h"
#include "engine/UpdateRun.h"

namespace {

std::string DescribeWait(const TRolloutVerdict& verdict) {
  std::string text = "rollout: share " + FormatShare(*verdict.share);
  if (verdict.from) text += ", from " + FormatListDate(*verdict.from);
  if (verdict.percentNeeded)
    text += ", once ROLLOUTPERCENT is " + std::to_string(*verdict.percentNeeded) + " or more";
  return text;
}

}  // namespace

// Only a run nobody started by hand obeys the rollout: a click on "升级" is a user's own request
// and takes the release at once.
bool TUpdateRun::RolloutHolds() {
  rolloutKeys_ = ReadRolloutKeys(TMemIniFile(ini_, ListFile));
  if (!rolloutKeys_.Staged() || !unattended_) return false;
  if (RolloutOverridden(rolloutKeys_, GetVersion(place_.configFile))) {
    rollout_.state = TRolloutState::Overridden;
    Log.Line("rollout: the list is critical or above MINVERSION, taken at once");
    return false;
  }
  const TShare share = InstallationShare(platform_.files, place_.dir, platform_.random);
  if (!share.error.empty()) Log.Line("rollout share not kept: " + share.error);
  rollout_ = JudgeRollout(rolloutKeys_, share.value, platform_.clock.Now());
  Log.Line(DescribeWait(rollout_) + (rollout_.Waits() ? ": waits" : ": taken"));
  return rollout_.Waits();
}
