#pragma once
// --raise-rollout P OLD_LIST: the same list, let through to more installations.
#include <ostream>

#include "publish/Options.h"

// Writes OLD_LIST with ROLLOUTPERCENT=P and a PUBLISHED after its own (now, or a second later
// when it was published this second), EXPIRES as far after that as it was; every other byte as
// it was. To -o, or to `listOut`. Throws ERefusal for a file that is no update list.
void RaiseRollout(const TOptions& options, std::ostream& listOut, std::ostream& messages);
