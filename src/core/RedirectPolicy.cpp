/*
 * Decides from status codes and URLs alone whether an answer is followed and whether its target is
 * allowed, and words the log's note of the hop.
 */
#include "core/RedirectPolicy.h"

#include "core/HideCredentials.h"

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool FollowsRedirect(bool handleRedirects, long status, bool hasLocation) {
  return handleRedirects && hasLocation && IsRedirectStatus(status);
}

std::string SchemeOf(const std::string& url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

std::string HopRefusal(const std::string& from, const std::string& to) {
  const std::string scheme = SchemeOf(to);
  // A relative target has an empty scheme and is refused here, so it must be made absolute before
  // the call.
  if (scheme != "http" && scheme != "https") return "redirect refused";
  // Only the step down is refused; http to https passes.
  if (SchemeOf(from) == "https" && scheme != "https") return "redirect from https to http refused";
  return {};
}

std::string RedirectNote(long status, const std::string& from, const std::string& to) {
  return HideCredentials("redirect " + std::to_string(status) + " " + from + " -> " + to);
}
