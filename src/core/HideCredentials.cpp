#include "core/HideCredentials.h"

#include <string_view>

#include "core/UrlParts.h"

namespace {

constexpr std::string_view kMask = "***";
// Where the authority part of a URL quoted in a text ends.
constexpr std::string_view kAuthorityEnd = "/?# \t\r\n\"'<>()";

void HideUserParts(std::string& text) {
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at)) {
    const std::size_t start = at + 3;
    std::size_t end = text.find_first_of(kAuthorityEnd, start);
    if (end == std::string::npos) end = text.size();
    const std::size_t sign = text.rfind('@', end);
    if (sign != std::string::npos && sign >= start && sign < end &&
        text.compare(start, sign - start, kMask) != 0)
      text.replace(start, sign - start, kMask);
    at = start;
  }
}

void HideEach(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kMask.size()))
    text.replace(at, secret.size(), kMask);
}

}  // namespace

std::string HideCredentials(std::string text, const std::vector<std::string>& secrets) {
  HideUserParts(text);
  // Longest first, so that a password inside "user:password" does not split it.
  for (const std::string& secret : secrets) HideEach(text, secret);
  return text;
}

std::vector<std::string> UrlSecrets(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  const std::size_t sign = url.rfind('@', end);
  if (sign == std::string::npos || sign < start) return {};
  const std::string userInfo = url.substr(start, sign - start);
  std::vector<std::string> secrets{userInfo, PercentDecoded(userInfo)};
  const std::size_t colon = userInfo.find(':');
  if (colon != std::string::npos) {
    const std::string password = userInfo.substr(colon + 1);
    secrets.push_back(password);
    secrets.push_back(PercentDecoded(password));
  }
  return secrets;
}
