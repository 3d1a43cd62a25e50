/*
 * Turns the command line of a publishing run into a TOptions, or throws ERefusal with the reason.
 * ParseOptions walks the arguments once, storing values and collecting positional ones; rules that
 * tie several options together are checked after the walk, so options may come in any order. The
 * version, the product name and the minimum version must pass SurvivesIniValue, and the base URL
 * leaves with a closing slash. With --raise-rollout, CheckRaise takes the place of the checks for
 * a release. The usage text is kept by hand, apart from the parser, so a changed option needs its
 * lines there too.
 */
#include "publish/Options.h"

#include <string_view>
#include <utility>

#include "core/ListDate.h"
#include "publish/BaseUrl.h"
#include "publish/Refusal.h"

namespace {

constexpr std::string_view kBlanks = " \t";

bool HasLineBreakOrNul(std::string_view text) {
  // The length of 3 keeps the NUL in the set; a string_view made from the bare literal would stop
  // before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The list is an INI file: its reader trims blanks and strips one pair of outer quotes, so a
// value must have neither to be read back as written.
bool SurvivesIniValue(std::string_view value) {
  // The test for empty must come first, because front() and back() below need at least one
  // character.
  if (value.empty() || HasLineBreakOrNul(value)) return false;
  if (kBlanks.find(value.front()) != std::string_view::npos) return false;
  if (kBlanks.find(value.back()) != std::string_view::npos) return false;
  // Only a matching pair counts: "1.0" with double quotes at both ends is refused, while a quote
  // at one end only, or a single quote at one end and a double one at the other, passes. The size
  // test lets a value that is one lone quote through, since that is no pair.
  const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                      (value.front() == '"' || value.front() == '\'');
  return !quoted;
}

void CheckVersion(const std::string& version) {
  if (!SurvivesIniValue(version))
    throw ERefusal("--version \"" + version +
                   "\" cannot be a version: it must be non-empty, without line breaks, outer "
                   "blanks or outer quotes");
}

void CheckProduct(const std::string& product) {
  if (!SurvivesIniValue(product))
    throw ERefusal("--product \"" + product +
                   "\" cannot be a product name: it must be non-empty, without line breaks, "
                   "outer blanks or outer quotes");
}

// Works on its own copy, so the refusal shows the URL as it was typed, before a slash is added.
std::string CheckedBaseUrl(std::string url) {
  if (const std::string problem = BaseUrlProblem(url); !problem.empty())
    throw ERefusal("--base-url \"" + url + "\" " + problem);
  if (!url.ends_with('/')) url += '/';
  return url;
}

// Held to the same rules as the base URL, but no slash is added, because this URL names the notes
// file itself.
void CheckNotesUrl(const std::string& url) {
  if (const std::string problem = BaseUrlProblem(url); !problem.empty())
    throw ERefusal("--notes-url \"" + url + "\" " + problem);
}

// Ten years: a list meant to last longer is better left without an expiry.
constexpr int kMaxExpiresDays = 3650;

// At most four digits reach std::stoi, so it can neither overflow nor throw. Everything else
// becomes 0 and fails the range test: "30" and "0030" give 30, while "", "-5", "1.5", "12345" and
// "3651" are refused.
int CheckedDays(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 4 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int days = digits ? std::stoi(text) : 0;
  if (days < 1 || days > kMaxExpiresDays)
    throw ERefusal("--expires \"" + text + "\" must be a whole number of days from 1 to " +
                   std::to_string(kMaxExpiresDays));
  return days;
}

// The text is turned into seconds here, while the arguments are read, so a malformed date is
// refused before any rule about missing options is looked at.
std::int64_t CheckedDate(const std::string& text) {
  if (const std::optional<std::int64_t> date = ParseListDate(text)) return *date;
  throw ERefusal("--published \"" + text +
                 "\" must be a date of the form 2026-12-16T10:00:00Z (UTC)");
}

// Stores the value of an option that takes one, refusing a second occurrence.
template <typename T>
void Take(T& slot, bool given, std::string_view name, const std::string& value) {
  // `given` is worked out by the caller before the store. A second occurrence is refused even when
  // it repeats the same value.
  if (given) throw ERefusal("option " + std::string(name) + " is given twice");
  slot = value;
}

// --raise-rollout rewrites one list: nothing of a release may come with it.
void CheckRaise(const TOptions& options, bool releaseGiven) {
  const TRolloutOptions& r = options.rollout;
  // -o is left out of these tests because it may accompany --raise-rollout.
  const bool keys = r.channel || r.hours || r.percent || r.critical || r.minVersion;
  if (releaseGiven || keys || options.previousList || options.config || options.expiresDays ||
      !options.publicKeys.empty() || options.product || options.published)
    throw ERefusal("--raise-rollout P OLD_LIST takes no release and no other option but -o");
}

}  // namespace

// The result has passed the final checks only when it is a normal release. Callers must look at
// `help` first and then at `raise`, because both return early and leave the version, base URL and
// directory unset or unchecked.
TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  // Version and base URL are plain strings, in which an empty value given on the command line
  // looks like none at all. These flags tell the two apart; the optional fields need no flag.
  bool haveVersion = false;
  bool haveUrl = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Ends the walk at once, so nothing after --help is read or refused, and a missing --version
    // does not matter. A faulty argument before it is still refused.
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return options;
    }
    // The rollout options get the first look at each argument; what they take never reaches the
    // tests below.
    if (TakeRolloutOption(args, i, options.rollout, options.raise)) continue;
    if (arg == "--content-addressed") {
      options.contentAddressed = true;
      continue;
    }
    // An option that takes a value must be named both here and in a line below that stores it.
    // Missing here, it is refused as unknown; missing below, its value is dropped without a word.
    const bool takesValue = arg == "--version" || arg == "--base-url" || arg == "--previous" ||
                            arg == "--config" || arg == "-o" || arg == "--expires" ||
                            arg == "--public-key" || arg == "--product" || arg == "--published" ||
                            arg == "--patch-from" || arg == "--notes" || arg == "--notes-url";
    if (!takesValue) {
      // A lone "-" is kept as a positional argument.
      if (arg.starts_with('-') && arg != "-") throw ERefusal("unknown option " + arg);
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) throw ERefusal("option " + arg + " needs a value");
    // The next argument is the value whatever it looks like, so "--version -o" makes "-o" the
    // version. Advancing i keeps it from being read again as an option.
    const std::string& value = args[++i];
    // std::exchange sets the flag and returns its former state: the first --version passes false
    // and is stored, a second passes true and is refused.
    if (arg == "--version") Take(options.version, std::exchange(haveVersion, true), arg, value);
    if (arg == "--base-url") Take(options.baseUrl, std::exchange(haveUrl, true), arg, value);
    if (arg == "--previous")
      Take(options.previousList, options.previousList.has_value(), arg, value);
    if (arg == "--config") Take(options.config, options.config.has_value(), arg, value);
    if (arg == "-o") Take(options.output, options.output.has_value(), arg, value);
    if (arg == "--expires") {
      // Tested before the conversion, so a second --expires is reported as a repetition even when
      // its value is malformed. Take does not fit here, because the field holds a number and not
      // the text.
      if (options.expiresDays) throw ERefusal("option --expires is given twice");
      options.expiresDays = CheckedDays(value);
    }
    if (arg == "--public-key") options.publicKeys.push_back(value);  // repeated: every key
    if (arg == "--patch-from") options.patchFrom.push_back(value);   // repeated: each release
    if (arg == "--product") Take(options.product, options.product.has_value(), arg, value);
    if (arg == "--notes") Take(options.notes, options.notes.has_value(), arg, value);
    if (arg == "--notes-url") Take(options.notesUrl, options.notesUrl.has_value(), arg, value);
    if (arg == "--published") {
      // The optional itself records that a date was given, so a date that converts to 0 seconds
      // still counts.
      if (options.published) throw ERefusal("option --published is given twice");
      options.published = CheckedDate(value);
    }
  }
  // Must come before the required options are tested: a raise has no version, base URL or
  // directory, and would be refused for lacking them.
  if (options.raise) {
    // Version, URL and directory are passed as one flag because the options alone do not show
    // whether they were given.
    CheckRaise(options, haveVersion || haveUrl || !positional.empty());
    return options;
  }
  if (!haveVersion) throw ERefusal("--version is required");
  if (!haveUrl) throw ERefusal("--base-url is required");
  // Refuses none as well as several, which also makes positional[0] valid further down.
  if (positional.size() != 1) throw ERefusal("give exactly one release directory");
  if (!options.publicKeys.empty() && !options.config)
    throw ERefusal("--public-key is written into the release's Config.ini: it needs --config");
  // The limit is cast to the unsigned type of size(), so that the comparison does not mix signs.
  // Repeating the same directory counts each time.
  if (options.patchFrom.size() > static_cast<std::size_t>(kMaxPatchesPerFile))
    throw ERefusal("--patch-from is given " + std::to_string(options.patchFrom.size()) +
                   " times, but the updater reads at most " + std::to_string(kMaxPatchesPerFile) +
                   " patches of a file");
  // Tested before the URL itself, so a --notes-url without --notes is refused for that, whatever
  // it holds.
  if (options.notesUrl && !options.notes) throw ERefusal("--notes-url needs --notes");
  if (options.notesUrl) CheckNotesUrl(*options.notesUrl);
  if (options.contentAddressed && !options.output)
    throw ERefusal("--content-addressed puts the files beside the list: it needs -o");
  // The text of the values is checked after the rules between options, so a missing option is
  // reported before a badly formed version.
  CheckVersion(options.version);
  if (options.product) CheckProduct(*options.product);
  // The same rule as for --version, written out here so that the refusal names --min-version.
  if (options.rollout.minVersion && !SurvivesIniValue(*options.rollout.minVersion))
    throw ERefusal("--min-version \"" + *options.rollout.minVersion +
                   "\" cannot be a version: it must be non-empty, without line breaks, outer "
                   "blanks or outer quotes");
  // From here on baseUrl ends in '/', which NotesUrl relies on when it appends the file's name.
  options.baseUrl = CheckedBaseUrl(options.baseUrl);
  options.dir = positional[0];
  return options;
}

// The raw string keeps quotes and line breaks as they stand, so its layout in the source is the
// layout on the screen. The limits in it, such as 3650 days, 8 patch releases and 64 KiB of notes,
// are typed text and do not follow the constants.
std::string UsageText() {
  std::string text = R"(Usage: updater-publish --version V --base-url URL [--previous OLD_LIST]
                        [--expires DAYS] [--published DATE] [--product NAME]
                        [--config CONFIG.INI [--public-key KEY]...] [--patch-from OLD_DIR]...
                        [-o FILE] [--notes FILE [--notes-url URL]] [--content-addressed] DIR
       updater-publish --gather-signatures FILE OUT.minisig SIG.minisig... [--key KEY]...
       updater-publish --root-next ROOTDIR --key KEY... --threshold K --expires DAYS
                        [--root-key KEY]... [--root-threshold K]

Writes the update list for the release in DIR: [INFO] VERSION (V), PRODUCT (when the release
names one) and PUBLISHED (now, UTC), then every regular file in DIR, in byte order of their
names, as FILEn (URL followed by the name as it is: installations name the file after its
URL's last part), VERSIONn (V), SIZEn (bytes) and SHA256n (hex). Upload the files of DIR to URL
first, then the list (signed with "minisign -S -s KEY -m LIST") wherever Config.ini's
LISTADDRESS points. Installations with PUBLICKEY refuse a signed list published before one they
have taken already, and one past its EXPIRES.

  --version V        the version of this release, written as [INFO] VERSION
  --base-url URL     the http:// or https:// address the files of DIR are served from
  --previous OLD     the list of the release before: V must sort after its VERSION, byte by
                     byte, or no installation would ever take this release; its PUBLISHED
                     must lie before this one's (a list published this second or the next
                     makes the tool wait for its clock to pass it). A file whose size and
                     SHA-256 equal its entry there keeps that entry's URL when it is on the
                     server of URL; the files left to upload to URL are printed
  --expires DAYS     adds [INFO] EXPIRES, DAYS (1 to 3650) days after PUBLISHED: publish and
                     sign a fresh list before then, or installations refuse it
  --published DATE   PUBLISHED instead of now, as 2026-12-16T10:00:00Z and not later than now:
                     the same release and DATE give the same list, byte for byte
  --config CONFIG    adds this Config.ini to the release: it is written into DIR as
                     Config.ini (replacing one there) with [INFO] VERSION set to V, so that
                     installations record the new version
  --public-key KEY   with --config: [UPDATE] PUBLICKEY of that Config.ini, a minisign public
                     key ("RW..." line, or a .pub file); repeat it for several keys while
                     moving to a new one: a list signed by any of them is taken
  --product NAME     the product this release is of, written as [INFO] PRODUCT, and with
                     --config as [UPDATE] PRODUCT of its Config.ini; without it, the
                     release's Config.ini's PRODUCT, if any. Installations whose Config.ini
                     names a product take only lists of that product: with one key for
                     several products, a signature alone does not tell them apart
  --patch-from OLD   OLD is the installed tree of a previous release: for each file of DIR
                     that OLD holds with other content, a patch NAME.from-SHA256.zst (SHA256:
                     the hex digest of OLD's file) is written into DIR and listed as PATCHn_k,
                     PATCHFROMn_k, PATCHSIZEn_k and PATCHSHA256n_k; installations holding that
                     file download the patch instead of the file. A patch over half its file's
                     size is left out, and so are files over 2 GiB and what in OLD is not a
                     regular file (links are not followed). Repeat it for older releases, up to
                     8; what was made and the bytes saved are printed
  --notes FILE       the release's notes, plain UTF-8 text of at most 64 KiB: adds [INFO]
                     NOTES (their URL), NOTESSIZE and NOTESSHA256; upload FILE there
                     before the list. "updater --check --notes" prints them
  --notes-url URL    where FILE is served; without it, URL followed by FILE's name
  -o FILE            where to write the list (replaced if it exists); standard output if absent
  --content-addressed  with -o: every file goes to files/<SHA-256 hex>/NAME in the list's
                     directory and is listed under that path below URL, so that no upload ever
                     changes a file a served list names; upload files/ first, the list last.
                     A patch goes there too, under its own SHA-256, not into DIR

  --gather-signatures FILE OUT SIG...
                     combines the signatures of FILE (a list or a root version) that key
                     holders made apart, each with "minisign -S -s KEY -m FILE -x SIG", into
                     OUT, one after another. With --key KEY (repeated) each must verify FILE by
                     one of those keys. A key that signed twice, or a signature that fails,
                     writes nothing
  --root-next ROOTDIR
                     writes ROOTDIR/N.ini, the root version after the newest in ROOTDIR (1 when
                     there is none): the keys that sign lists (--key, repeated) and how many of
                     them must (--threshold K), the keys that sign the next root version
                     (--root-key, repeated) and how many must (--root-threshold K; --key's and K
                     when absent), and its EXPIRES, --expires DAYS from now

Nothing is written, and the exit status is 1, when DIR holds a subdirectory or something
else that is not a regular file, a name the updater would refuse or misname (one that is not
UTF-8, or holds '%', '#', '?', '+', a control character, a blank at its end, or a character
that a URL or Windows cannot hold as it is), a name that collides with the updater's work
files (NAME.bak, NAME.del) or with the list's own name, or more than 256 files. Without
--config, a warning is printed when DIR holds no Config.ini whose VERSION is V: installations
would then never record the update and download it again on every run.
)";
  // The raw string ends with a line break, so the rollout text starts on a line of its own.
  return text + RolloutUsage();
}

// Opens the day check to code outside this unnamed namespace, with the same range of 1 to 3650.
// Its refusal names --expires, so it suits only options of that name.
int CheckedExpiresDays(const std::string& text) {
  return CheckedDays(text);
}
