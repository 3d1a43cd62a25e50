#pragma once
// Which answers a request follows, and where each hop may lead: the same on every client.
#include <string>

// 301, 302, 303, 307 and 308: the answers that name where to go instead.
bool IsRedirectStatus(long status);

// A client that follows redirects takes these answers, and no other, as the next hop.
bool FollowsRedirect(bool handleRedirects, long status, bool hasLocation);

// The scheme of an absolute "scheme://..." URL in lower case; empty for anything else.
std::string SchemeOf(const std::string& url);

// Empty when a hop from `from` to the absolute `to` may be taken, else why not: it stays on
// http or https and never goes from https to http.
std::string HopRefusal(const std::string& from, const std::string& to);

// The log's note of a hop taken, credentials hidden.
std::string RedirectNote(long status, const std::string& from, const std::string& to);
