#pragma once
// Keys that options add to the list's [INFO] section, as key and value, in the order written.
#include <string>
#include <utility>
#include <vector>

using TInfoLines = std::vector<std::pair<std::string, std::string>>;
