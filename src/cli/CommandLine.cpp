/*
 * Reads the arguments into a TCommandLine, decides whether the host's command is started
 * afterwards, and holds the help text. Reading stops at the first error, which is carried in Error
 * and not thrown. Combinations are checked only once the whole line was read without one, so the
 * options may come in any order.
 */
#include "cli/CommandLine.h"

#include <charconv>

namespace {

// The whole text must be the number: "12x" fails because ptr stops before end, and a value too
// large for the type fails through ec. The range test then drops zero and negative ids. `pid` may
// have been written even when this returns false, so callers must go by the result.
bool ParsePid(const std::string& text, int64_t& pid) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, pid);
  return ec == std::errc() && ptr == end && pid > 0 && pid <= 0x3fffffff;
}

// A year: a host that checks more seldom needs no limit at all.
constexpr int64_t kMaxCheckHours = 8760;

// Follows the same rules as ParsePid, with the limit above as the upper end: "1" and "8760" pass,
// while "0", "8761" and "1.5" do not.
bool ParseHours(const std::string& text, int64_t& hours) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, hours);
  return ec == std::errc() && ptr == end && hours > 0 && hours <= kMaxCheckHours;
}

// Sets the mode once; a second mode is a wrong combination.
bool SetMode(TCommandLine& cl, TRunMode mode, const std::string& option) {
  // Window doubles as "no mode chosen yet", so giving the same mode twice, as in "--check
  // --check", is refused as well.
  if (cl.Mode != TRunMode::Window) {
    cl.Error = option + " cannot be combined with another mode";
    return false;
  }
  cl.Mode = mode;
  return true;
}

// The combinations that the options allow, checked once everything is read.
void CheckCombinations(TCommandLine& cl, bool relaunch) {
  // Only these two modes carry out an update, which is what --wait and --relaunch depend on.
  const bool runs = cl.Mode == TRunMode::Start || cl.Mode == TRunMode::Quiet;
  // The tests do not stop at the first hit: a later one overwrites the message of an earlier one.
  // "--yes --json" without a mode therefore reports only that --json needs --check.
  if (cl.Yes && cl.Mode != TRunMode::Quiet) cl.Error = "--yes needs --quiet";
  if (cl.Notes && cl.Mode != TRunMode::Check) cl.Error = "--notes needs --check";
  if (cl.IfOlderThanHours && cl.Mode != TRunMode::Check) cl.Error = "--if-older-than needs --check";
  if (cl.WaitPid && !runs) cl.Error = "--wait needs --start or --quiet";
  if (cl.Json && cl.Mode != TRunMode::Check) cl.Error = "--json needs --check";
  if (relaunch && !runs) cl.Error = "--relaunch needs --start or --quiet";
  if (relaunch && cl.Relaunch.empty()) cl.Error = "--relaunch needs a command after --";
  if (!relaunch && !cl.Relaunch.empty()) cl.Error = "a command after -- needs --relaunch";
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine cl;
  bool relaunch = false;
  for (std::size_t i = 0; i < args.size() && cl.Error.empty(); ++i) {
    const std::string& a = args[i];
    // Everything after "--" belongs to the command to relaunch, even words that look like options
    // here, so reading ends at once. With nothing after it the command stays empty, and
    // CheckCombinations reports that if --relaunch was given.
    if (a == "--") {
      cl.Relaunch.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
      break;
    }
    if (a == "--check") {
      SetMode(cl, TRunMode::Check, a);
    } else if (a == "--start") {
      SetMode(cl, TRunMode::Start, a);
    } else if (a == "--quiet") {
      SetMode(cl, TRunMode::Quiet, a);
    } else if (a == "--rollback") {
      SetMode(cl, TRunMode::Rollback, a);
    } else if (a == "--help" || a == "-h") {
      SetMode(cl, TRunMode::Help, a);
    } else if (a == "--version") {
      SetMode(cl, TRunMode::Version, a);
    } else if (a == "--json") {
      cl.Json = true;
    } else if (a == "--channel") {
      // A following option is not taken for the name, so "--channel --check" reports a missing
      // name. The index moves on only when the mode was accepted, which consumes the name.
      if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
        cl.Error = "--channel needs a channel's name";
      else if (SetMode(cl, TRunMode::Channel, a))
        cl.Channel = args[++i];
    } else if (a == "--yes") {
      cl.Yes = true;
    } else if (a == "--notes") {
      cl.Notes = true;
    } else if (a == "--if-older-than") {
      if (i + 1 >= args.size() || !ParseHours(args[i + 1], cl.IfOlderThanHours))
        cl.Error = "--if-older-than needs a whole number of hours from 1 to " +
                   std::to_string(kMaxCheckHours);
      // Steps over the value. After a bad or missing one this does no harm, since the error
      // already ends the loop.
      ++i;
    } else if (a == "--relaunch") {
      relaunch = true;
    } else if (a == "--wait") {
      if (i + 1 >= args.size() || !ParsePid(args[i + 1], cl.WaitPid))
        cl.Error = "--wait needs a process id";
      ++i;
    } else {
      cl.Error = "unknown argument: " + a;
    }
  }
  if (cl.Error.empty()) CheckCombinations(cl, relaunch);
  return cl;
}

bool RelaunchesAfter(const TCommandLine& cl, int code) {
  if (cl.Relaunch.empty() || code == ExitBadUsage) return false;  // bad usage: no run began
  // A run that ends with 0 or 4 starts the command only if --wait was given; 3 and 5 start it
  // either way.
  return cl.WaitPid != 0 || code == ExitUpdated || code == ExitPartlyUpdated;
}

std::string RelaunchSetting(int code) {
  return "UPDATER_EXIT=" + std::to_string(code);
}

// The exit codes and the option rules are written out by hand here, so a change to TExitCode or
// CheckCombinations has to be repeated in this text.
std::string Usage(const std::string& program) {
  return "Usage: " + program +
         " [--check [--json] | --start | --quiet [--yes] | --rollback] [--wait PID]\n"
         "       [--channel NAME]\n"
         "       [--relaunch -- COMMAND...]\n"
         "\n"
         "Without options the window opens and waits for a click on \"升级\".\n"
         "  --check          no window: say whether a newer version is listed\n"
         "  --json           with --check: answer with one JSON object on standard output\n"
         "  --channel NAME   follow channel NAME (stable: LISTADDRESS; another: [CHANNELS]\n"
         "                   NAME of Config.ini), kept in Updater.ini; prints its address\n"
         "  --notes          with --check: print the new release's notes after its version\n"
         "  --if-older-than HOURS\n"
         "                   with --check: ask the server nothing when the last such check\n"
         "                   succeeded less than HOURS ago; answer as it did\n"
         "  --start          open the window and start the update at once\n"
         "  --quiet          no window: update unattended; messages go to standard error\n"
         "  --yes            with --quiet: go on past a file that failed (default: stop)\n"
         "  --rollback       no window: after a run that stopped part-way, put the previous\n"
         "                   copies (NAME.del) of the saved list's files back in place\n"
         "  --wait PID       with --start or --quiet: swap no file before process PID has ended\n"
         "  --relaunch -- COMMAND...\n"
         "                   with --start or --quiet: start COMMAND after a successful update;\n"
         "                   with --wait too, after every end (UPDATER_EXIT holds the code)\n"
         "  --help, --version\n"
         "\n"
         "Exit codes:\n"
         "  0   up to date\n"
         "  1   failed\n"
         "  2   update available (--check)\n"
         "  3   updated\n"
         "  4   cancelled, or stopped at a failed file\n"
         "  5   partly updated: a failed file was accepted or a refused name skipped;\n"
         "      the version is not recorded, so the next run repairs it\n"
         "  64  bad usage\n";
}
