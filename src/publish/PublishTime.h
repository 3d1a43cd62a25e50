#pragma once
// When a list is published, and until when installations may take it.
#include <optional>

#include "publish/ListText.h"
#include "publish/Options.h"
#include "publish/PreviousList.h"

// PUBLISHED is --published or now, and must lie after the previous list's: when that one was
// published this second or the next (two publishes in a row, or clocks a second apart), this
// waits until the clock has passed it. EXPIRES follows from --expires. Throws ERefusal for a
// --published later than now, a date not after the previous list's, and an EXPIRES that has
// passed.
TListDates ListDates(const TOptions& options, const std::optional<TPreviousList>& previous);
// A PUBLISHED after `previous` (that of the list at `path`), as ListDates gives one; now when
// there is none.
std::int64_t PublishedAfter(const std::optional<std::int64_t>& previous, const std::string& path);
