#pragma once
// The lines that make a GET conditional, the same on every client: a value that would break the
// request's header block (a line break or another control character) is never sent.
#include <string>
#include <string_view>
#include <vector>

#include "engine/HttpClient.h"

inline bool FitsHeaderValue(std::string_view value) {
  if (value.empty()) return false;
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

// "If-None-Match: ..." and "If-Modified-Since: ..." as `request` asks for them; none for a HEAD.
inline std::vector<std::string> ConditionalHeaderLines(const THttpRequestSettings& request,
                                                       bool head) {
  std::vector<std::string> lines;
  if (head) return lines;
  if (FitsHeaderValue(request.IfNoneMatch))
    lines.push_back("If-None-Match: " + request.IfNoneMatch);
  if (FitsHeaderValue(request.IfModifiedSince))
    lines.push_back("If-Modified-Since: " + request.IfModifiedSince);
  return lines;
}
