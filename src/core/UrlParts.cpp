#include "core/UrlParts.h"

#include "core/Ascii.h"

namespace {

// Where the user part of `url` lies: from `start` up to the last "@" before the authority's
// end, which is `sign`; npos when there is none.
struct TUserPart {
  std::size_t start = 0;
  std::size_t sign = std::string::npos;
};

TUserPart FindUserPart(const std::string& url) {
  const std::size_t scheme = url.find("://");
  TUserPart part;
  part.start = scheme == std::string::npos ? 0 : scheme + 3;
  std::size_t end = url.find_first_of("/?#", part.start);
  if (end == std::string::npos) end = url.size();
  const std::size_t sign = url.rfind('@', end);
  if (sign != std::string::npos && sign >= part.start && sign < end) part.sign = sign;
  return part;
}

}  // namespace

std::string WithoutFragment(const std::string& url) {
  return url.substr(0, url.find('#'));
}

std::optional<TUserInfo> UserInfo(const std::string& url) {
  const TUserPart part = FindUserPart(url);
  if (part.sign == std::string::npos) return std::nullopt;
  const std::string_view userInfo(url.data() + part.start, part.sign - part.start);
  const std::size_t colon = userInfo.find(':');
  TUserInfo info;
  info.user = PercentDecoded(userInfo.substr(0, colon));
  if (colon != std::string_view::npos) info.password = PercentDecoded(userInfo.substr(colon + 1));
  return info;
}

std::string WithoutUserInfo(const std::string& url) {
  const TUserPart part = FindUserPart(url);
  if (part.sign == std::string::npos) return url;
  return url.substr(0, part.start) + url.substr(part.sign + 1);
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 &&
        HexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
