#pragma once
// Credentials in URLs (a proxy's "user:password@", an address's own) are used but never
// written out: every text that may quote one passes through here first.
#include <string>
#include <vector>

// `text` with the user part of every "scheme://user:password@host" in it, and every one of
// `secrets`, replaced by "***".
std::string HideCredentials(std::string text, const std::vector<std::string>& secrets = {});

// What HideCredentials must hide of `url` wherever it may show: its "user:password" and its
// password, as written and percent-decoded.
std::vector<std::string> UrlSecrets(const std::string& url);
