#pragma once
// --channel NAME: the installation follows another channel from its next run on.
#include <string>

#include "core/RunPlace.h"
#include "engine/RunPlatform.h"

// Writes [UPDATE] CHANNEL=NAME into Updater.ini beside `place`'s Config.ini, keeping every
// other byte of it, and prints "channel NAME: ADDRESS" on standard output. Nothing is written
// when Config.ini gives the channel no address, Updater.ini cannot be read, or a run holds the
// directory. Returns the exit code: 0 done, 1 refused or failed, 64 a name no channel can have.
int ChooseChannelOnConsole(TRunPlatform platform, const TRunPlace& place, const std::string& name);
