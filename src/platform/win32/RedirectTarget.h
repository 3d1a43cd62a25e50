#pragma once
// Where a redirect leads: its Location resolved against the URL that sent it, and refused
// unless it stays on http or https and never goes from https to http.
#include <string>

struct TRedirect {
  std::string url;    // absolute, when `error` is empty
  std::string error;  // why it is refused
};

TRedirect RedirectTarget(const std::string& from, const std::string& location);
