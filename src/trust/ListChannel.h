#pragma once
// Which channel an update list is for. One key signs the lists of every channel, so a valid
// signature alone does not keep a beta list from an installation that follows stable.
#include <string>

// Why a list whose [INFO] CHANNEL is `listed` (empty when it names none) is not for an
// installation following `installed`, or empty when it is. A list that names none is a stable
// one, as lists were before channels; unsigned, it proves nothing either way and is taken, as
// a list naming no product is.
std::string ChannelMismatch(const std::string& installed, const std::string& listed,
                            bool signedList);
