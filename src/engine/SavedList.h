#pragma once
// Where a run keeps the list it downloaded.
#include <string>

#include "core/RunPlace.h"

class TRunFiles;

// The list's path in the application directory of `place`: its address's last part, as every file
// is named. Where the system cannot hold that name because of the address's query (a '?' on
// Windows), the part before the query, so that an address with a query still works there.
std::string SavedListFile(const std::string& address, const TRunPlace& place, TRunFiles& files);

// Why the list must not be saved at `listFile`, or empty when it may: its name is that of a
// file the updater itself needs (Config.ini, the running program, the settings, the lock, the
// state and its new copy) or the form of its work files (NAME.bak, NAME.del), which the list
// would replace. A query in the address can lead there: "list.ini?next=/x/Config.ini" names
// "Config.ini". Names are compared as the system's directories compare them.
std::string SavedListRefusal(const std::string& listFile, const TRunPlace& place, TRunFiles& files);
