/*
 * Reissues an existing list with another rollout percentage by editing its text in memory. The old
 * values are all read first, then ROLLOUTPERCENT, PUBLISHED and, where possible, EXPIRES are
 * replaced one after the other, and the result is written once at the end. Options.raise must be
 * set.
 */
#include "publish/RaiseRollout.h"

#include <optional>

#include "core/IniEdit.h"
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "publish/Output.h"
#include "publish/PublishTime.h"
#include "publish/Refusal.h"

void RaiseRollout(const TOptions& options, std::ostream& listOut, std::ostream& messages) {
  const TRaiseRollout& raise = *options.raise;
  std::string list = ReadWholeFile(raise.oldList);
  const auto info = [&list](const char* key) {
    return FindIniValue(list, "INFO", key).value_or(std::string());
  };
  if (info("VERSION").empty())
    throw ERefusal(raise.oldList + " is no update list: it has no [INFO] VERSION");
  const std::optional<std::int64_t> published = ParseListDate(info("PUBLISHED"));
  const std::optional<std::int64_t> expires = ParseListDate(info("EXPIRES"));
  // Read before the edits, because info looks into the current text and would return the new
  // percentage afterwards.
  const std::string before = info("ROLLOUTPERCENT");
  const std::int64_t now = PublishedAfter(published, raise.oldList);
  list = WithIniValue(list, "INFO", "ROLLOUTPERCENT", std::to_string(raise.percent));
  list = WithIniValue(list, "INFO", "PUBLISHED", FormatListDate(now));
  // Keeps the lifetime: published on day 10 and expiring on day 40, a list reissued on day 15
  // expires on day 45. Unless both dates parse, EXPIRES is left alone.
  if (expires && published)
    list = WithIniValue(list, "INFO", "EXPIRES", FormatListDate(now + (*expires - *published)));
  if (options.output)
    ReplaceWholeFile(*options.output, list);
  else
    listOut << list << std::flush;
  messages << "updater-publish: ROLLOUTPERCENT " << (before.empty() ? "(none)" : before) << " -> "
           << raise.percent << ", PUBLISHED " << FormatListDate(now)
           << "; sign the list again before you upload it\n";
}
