#pragma once
// Where a run keeps the list it downloaded.
#include <string>

class TRunFiles;

// The list's path in the application directory: its address's last part, as every file is
// named. Where the system cannot hold that name because of the address's query (a '?' on
// Windows), the part before the query, so that an address with a query still works there.
std::string SavedListFile(const std::string& address, TRunFiles& files);
