#pragma once
// Where a redirect's Location points, resolved against the URL that sent it: WinHTTP resolves
// none of it when it does not follow the redirect itself.
#include <optional>
#include <string>

// The absolute URL; nothing when `location` is not a URL.
std::optional<std::string> ResolveLocation(const std::string& from, const std::string& location);
