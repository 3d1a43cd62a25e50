/*
 * Screens URLs for the characters and schemes a list cannot hold, and cuts a URL down to its
 * server.
 */
#include "publish/BaseUrl.h"

std::string BaseUrlProblem(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return "must start with http:// or https://";
  for (const char c : url) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // blanks.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '?' || c == '#' || c == '\\' || c == '"')
      return "holds a blank, a control character, '?', '#', '\\' or '\"'";
  }
  return {};
}

std::string_view UrlOrigin(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  return url.substr(0, url.find('/', scheme + 3));
}
