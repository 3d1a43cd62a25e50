/*
 * Builds the next numbered root document in a directory and tells the operator who has to sign it.
 * ParseRootNextOptions turns the arguments into options and refuses incomplete ones; RootNext then
 * fills in the defaults for the root keys, checks both key sets against their thresholds, finds
 * the newest version present and composes the text. The text is parsed back before the directory
 * or the file is touched, so a refusal up to that point leaves the disk as it was. Nothing is
 * signed here: the closing message gives the commands for that.
 */
#include "publish/RootNext.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/IniFile.h"
#include "core/ListDate.h"
#include "core/Utf8Path.h"
#include "publish/IniFiles.h"
#include "publish/KeyLine.h"
#include "publish/Options.h"
#include "publish/Output.h"
#include "publish/Refusal.h"
#include "publish/Utf8Names.h"
#include "trust/RootDocument.h"

namespace fs = std::filesystem;

namespace {

std::string VersionPath(const std::string& dir, int version) {
  return Utf8String(Utf8Path(dir) / (std::to_string(version) + ".ini"));
}

// The newest version in `dir`: versions are fetched in order until one is missing, so the
// newest that counts is the last of the unbroken run from 1.
int NewestVersion(const std::string& dir) {
  // With 1.ini, 2.ini and 4.ini present the loop stops at 2, so the next version is 3 and 4.ini is
  // not looked at. An empty or absent directory gives 0.
  int version = 0;
  std::error_code error;
  while (fs::exists(Utf8Path(VersionPath(dir, version + 1)), error)) ++version;
  if (version == 0) return 0;
  const std::string path = VersionPath(dir, version);
  const std::string named = ReadIniString(ToolIniFiles(), path, "ROOT", "VERSION");
  // The comparison is of text, so 2.ini must say exactly "2"; a missing VERSION or one of "02" is
  // refused too.
  if (named != std::to_string(version))
    throw ERefusal(path + " names [ROOT] VERSION \"" + named + "\", not " +
                   std::to_string(version) + ": is it a root version?");
  return version;
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Three digits at most keep std::stoi in range: 999 is the largest value taken, 1000 fails by its
// length, 0 and 000 by the test below 1. A result is thus at least 1, which leaves 0 free to mean
// "not given" in the options.
int CheckedThreshold(const std::string& option, const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(text) < 1)
    throw ERefusal(option + " \"" + text + "\" must be a whole number of signatures, at least 1");
  return std::stoi(text);
}

// The key lines of `values`, each key once: a key counts once, so a repeated one would make a
// threshold look reachable that is not.
std::vector<std::string> KeyLines(const std::string& option, const std::vector<std::string>& values,
                                  int threshold) {
  std::vector<std::string> lines;
  std::set<minisign::TKeyId> ids;
  for (const std::string& value : values) {
    // Duplicates are found by the id of the parsed key, not by comparing the arguments as text.
    if (!ids.insert(ParsedKey(option, value).keyId).second)
      throw ERefusal(option + " " + value + " is given twice: a key counts once");
    lines.push_back(KeyLine(option, value));
  }
  // Each line now stands for a different key id, so their number is the most signers there can be:
  // two keys with a threshold of 3 are refused.
  if (threshold > static_cast<int>(lines.size()))
    throw ERefusal("a threshold of " + std::to_string(threshold) + " cannot be reached by " +
                   std::to_string(lines.size()) + " keys of " + option);
  return lines;
}

// Numbers the lines from 1 without gaps, in the order given: prefix KEY and two lines yield KEY1=
// and KEY2=. Each entry ends with a line break, so the caller can append the next entry directly.
std::string KeysText(const std::string& prefix, const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += prefix + std::to_string(i + 1) + "=" + lines[i] + "\n";
  return text;
}

}  // namespace

TRootNextOptions ParseRootNextOptions(const std::vector<std::string>& args) {
  TRootNextOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--key" || arg == "--root-key" || arg == "--threshold" ||
                            arg == "--root-threshold" || arg == "--expires";
    if (!takesValue) {
      if (arg.starts_with('-') && arg != "-")
        throw ERefusal("unknown option " + arg + " with --root-next");
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) throw ERefusal("option " + arg + " needs a value");
    // Moving `i` takes the next argument as the value whatever it looks like, so the loop does not
    // examine it as an option. A repeated threshold or expiry replaces the earlier one, while keys
    // add up.
    const std::string& value = args[++i];
    if (arg == "--key") options.keys.push_back(value);
    if (arg == "--root-key") options.rootKeys.push_back(value);
    if (arg == "--threshold") options.threshold = CheckedThreshold(arg, value);
    if (arg == "--root-threshold") options.rootThreshold = CheckedThreshold(arg, value);
    if (arg == "--expires") options.expiresDays = CheckedExpiresDays(value);
  }
  if (positional.size() != 1) throw ERefusal("--root-next needs exactly one root directory");
  if (options.keys.empty()) throw ERefusal("--root-next needs --key, the keys that sign lists");
  // A threshold of 0 still means the option was absent. An absent --root-threshold is let through,
  // because RootNext replaces it.
  if (options.threshold == 0) throw ERefusal("--root-next needs --threshold");
  if (options.expiresDays == 0) throw ERefusal("--root-next needs --expires");
  options.dir = positional[0];
  return options;
}

void RootNext(const TRootNextOptions& options, std::ostream& messages) {
  // Keys and threshold fall back separately: three --key values with --threshold 2 and
  // --root-threshold 3 let two of them sign a list, while a root version needs all three.
  const std::vector<std::string>& rootValues =
      options.rootKeys.empty() ? options.keys : options.rootKeys;
  const int rootThreshold = options.rootThreshold ? options.rootThreshold : options.threshold;
  const std::vector<std::string> keys = KeyLines("--key", options.keys, options.threshold);
  const std::vector<std::string> rootKeys =
      KeyLines(options.rootKeys.empty() ? "--key" : "--root-key", rootValues, rootThreshold);
  const int previous = NewestVersion(options.dir);
  const int version = previous + 1;
  // The LL suffix makes the expiry product 64 bits wide: 25000 days are 2160000000 seconds, more
  // than a 32-bit int holds.
  const std::string text =
      "[ROOT]\nVERSION=" + std::to_string(version) +
      "\nEXPIRES=" + FormatListDate(Now() + options.expiresDays * 86400LL) +
      "\nTHRESHOLD=" + std::to_string(options.threshold) + "\n" + KeysText("KEY", keys) +
      "ROOTTHRESHOLD=" + std::to_string(rootThreshold) + "\n" + KeysText("ROOTKEY", rootKeys);
  // Read back as installations read it, so that no version goes up that they would refuse.
  TRootDocument written;
  if (const minisign::TResult r = ParseRootDocument(text, written); !r.Ok())
    throw ERefusal("root version " + std::to_string(version) + " cannot be written: " + r.reason);
  std::error_code error;
  fs::create_directories(Utf8Path(options.dir), error);
  // The error code is tested rather than the call's result, which is also false when the directory
  // already exists.
  if (error) throw ERefusal("cannot create the directory " + options.dir + ": " + error.message());
  const std::string path = VersionPath(options.dir, version);
  ReplaceWholeFile(path, text);
  const std::string before =
      previous == 0 ? "one key of PUBLICKEY in the installations' Config.ini (version 0)"
                    : "ROOTTHRESHOLD of the ROOTKEYs of " + VersionPath(options.dir, previous);
  messages << "updater-publish: wrote " << path << ", root version " << version
           << ". Before it is uploaded it needs the signatures of " << before << " and of "
           << rootThreshold << " of its own ROOTKEYs. Each holder signs it apart:\n"
           << "  minisign -S -s HOLDER.key -m " << path << " -x HOLDER.minisig\n"
           << "then: updater-publish --gather-signatures " << path << " " << path
           << ".minisig HOLDER.minisig... --key PUB...\n";
}
