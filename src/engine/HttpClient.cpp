// The rules of a request that every client binding shares, as curl's vtls does for its
// backends: the redirect chain, the check of each hop and the failures' wording.
#include "engine/HttpClient.h"

#include <utility>
#include <vector>

#include "core/HideCredentials.h"
#include "core/HttpFailureText.h"
#include "core/RedirectPolicy.h"

EHttpError THttpClient::Failure(const std::string& text) const {
  return EHttpError(HideCredentials(text, Proxy.kind == THttpProxy::TKind::Url
                                              ? UrlSecrets(Proxy.url)
                                              : std::vector<std::string>{}));
}

void THttpClient::FollowRedirects(
    const std::string& method, const std::string& url,
    const std::function<std::optional<std::string>(const std::string&)>& once) {
  std::string at = url;
  for (int hops = 0;; ++hops) {
    std::optional<std::string> next = once(at);
    if (!next) return;
    if (hops >= RedirectMaximum) throw Failure(TooManyRedirectsText(method, url, RedirectMaximum));
    at = std::move(*next);
  }
}

std::string THttpClient::TakeRedirect(const std::string& method, const std::string& from,
                                      long status, const std::string& statusLine,
                                      const std::string& location,
                                      const std::optional<std::string>& resolved) const {
  const std::string why = resolved ? HopRefusal(from, *resolved) : "not a URL";
  if (!why.empty()) throw Failure(RedirectRefusedText(method, from, statusLine, location, why));
  if (OnRedirect) OnRedirect(RedirectNote(status, from, *resolved));
  return *resolved;
}
