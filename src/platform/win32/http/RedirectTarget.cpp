// Resolving a redirect's Location.
#include "platform/win32/http/RedirectTarget.h"

#include "core/RedirectPolicy.h"

namespace {

// "scheme://host[:port]" of an absolute URL.
std::string Origin(const std::string& url) {
  const std::size_t start = url.find("://") + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  return url.substr(0, end);
}

std::string Resolve(const std::string& from, const std::string& location) {
  if (!SchemeOf(location).empty()) return location;
  if (location.rfind("//", 0) == 0) return SchemeOf(from) + ":" + location;
  if (location.rfind('/', 0) == 0) return Origin(from) + location;
  const std::string base = from.substr(0, from.find_first_of("?#"));
  const std::size_t slash = base.rfind('/');
  const std::size_t originEnd = Origin(from).size();
  return (slash == std::string::npos || slash < originEnd ? Origin(from) + "/"
                                                          : base.substr(0, slash + 1)) +
         location;
}

}  // namespace

std::optional<std::string> ResolveLocation(const std::string& from, const std::string& location) {
  if (location.find_first_of(" \r\n\t") != std::string::npos) return std::nullopt;
  return Resolve(from, location);
}
