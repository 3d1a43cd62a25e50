/*
 * Parses the options that decide who takes a release, and turns them into [INFO] lines.
 * TakeRolloutOption handles one option per call and moves the caller's index onto the last
 * argument it used, so the caller's loop only has to step on by one. RolloutInfoLines later writes
 * a line for each setting that was given; a raise is kept in a separate slot and adds none.
 */
#include "publish/RolloutOptions.h"

#include "core/Channel.h"
#include "core/Rollout.h"
#include "publish/Refusal.h"

namespace {

std::int64_t WholeNumber(const std::string& option, const std::string& text, std::int64_t most) {
  // Six digits at most, so std::stoll cannot overflow; "007" passes as 7, while "-5", "1.5" and an
  // empty text become -1 and are refused below.
  const bool digits = !text.empty() && text.size() <= 6 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const std::int64_t value = digits ? std::stoll(text) : -1;
  if (value < 0 || value > most)
    throw ERefusal(option + " \"" + text + "\" must be a whole number from 0 to " +
                   std::to_string(most));
  return value;
}

// Moves i onto the value and returns a reference into args, valid as long as args is unchanged. At
// the end of args it throws and leaves i alone.
const std::string& Value(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw ERefusal("option " + args[i] + " needs a value");
  return args[++i];
}

template <typename T>
void Once(std::optional<T>& slot, const std::string& option, T value) {
  // Tests whether the slot is filled, not what it holds, so repeating an option with the same
  // value is refused too.
  if (slot) throw ERefusal("option " + option + " is given twice");
  slot = std::move(value);
}

}  // namespace

bool TakeRolloutOption(const std::vector<std::string>& args, std::size_t& i,
                       TRolloutOptions& rollout, std::optional<TRaiseRollout>& raise) {
  // Kept apart from args[i], since Value moves i and the messages still need the option's name.
  const std::string option = args[i];
  if (option == "--critical") {
    // A plain flag that takes no value, so giving it twice changes nothing.
    rollout.critical = true;
  } else if (option == "--channel") {
    const std::string& name = Value(args, i);
    if (const std::string problem = ChannelNameProblem(name); !problem.empty())
      throw ERefusal("--channel \"" + name + "\": " + problem);
    Once(rollout.channel, option, name);
  } else if (option == "--rollout-hours") {
    Once(rollout.hours, option, WholeNumber(option, Value(args, i), kMaxRolloutHours));
  } else if (option == "--rollout-percent") {
    Once(rollout.percent, option, static_cast<int>(WholeNumber(option, Value(args, i), 100)));
  } else if (option == "--min-version") {
    Once(rollout.minVersion, option, Value(args, i));
  } else if (option == "--raise-rollout") {
    // The percentage has to be taken before the path, as each Value call steps one argument on:
    // with the option at index 3, P is at 4 and OLD_LIST at 5, where i stays.
    const int percent = static_cast<int>(WholeNumber(option, Value(args, i), 100));
    Once(raise, option, TRaiseRollout{percent, Value(args, i)});
  } else {
    // Nothing has been touched at this point, neither i nor the settings, so the caller can try
    // the argument as something else.
    return false;
  }
  return true;
}

TInfoLines RolloutInfoLines(const TRolloutOptions& rollout) {
  TInfoLines lines;
  if (rollout.channel) lines.emplace_back("CHANNEL", *rollout.channel);
  if (rollout.hours) lines.emplace_back("ROLLOUTHOURS", std::to_string(*rollout.hours));
  // Tests for presence, not for a nonzero value: --rollout-percent 0 must write ROLLOUTPERCENT=0,
  // since without the line the limit would be lost.
  if (rollout.percent) lines.emplace_back("ROLLOUTPERCENT", std::to_string(*rollout.percent));
  // Critical is a bool, so false leaves the line out instead of writing 0.
  if (rollout.critical) lines.emplace_back("CRITICAL", "1");
  if (rollout.minVersion) lines.emplace_back("MINVERSION", *rollout.minVersion);
  return lines;
}

std::string RolloutUsage() {
  // The raw string begins with a line break, so the heading starts on a line of its own after
  // whatever was printed before.
  return R"(
Who takes the release, and when (each adds its key to [INFO]):
  --channel NAME     CHANNEL: the list of channel NAME; installations that follow another
                     channel refuse it when they check signatures (LISTADDRESS is stable's,
                     [CHANNELS] NAME=URL of Config.ini another's)
  --rollout-hours N  ROLLOUTHOURS: installations take it spread over N hours from PUBLISHED
  --rollout-percent P
                     ROLLOUTPERCENT: only P percent of installations take it (0 to 100)
  --critical         CRITICAL=1: every installation takes it at once, whatever the rollout
  --min-version V    MINVERSION: installations below V take it at once
  --raise-rollout P OLD_LIST [-o FILE]
                     writes OLD_LIST again with ROLLOUTPERCENT=P and a fresh PUBLISHED (and
                     EXPIRES as far after it as before); sign and upload it as any list
)";
}
