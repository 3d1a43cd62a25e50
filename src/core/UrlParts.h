#pragma once
// The parts of an address that never go on the wire as written: the fragment, which only the
// reader of a document uses, and the "user:password@" of the authority, which is sent as
// credentials instead.
#include <optional>
#include <string>
#include <string_view>

// `url` without its "#fragment", if it has one.
std::string WithoutFragment(const std::string& url);

struct TUserInfo {
  std::string user;
  std::string password;  // empty when the address gives none
};

// The user and password of "scheme://user:password@host..." or "user:password@host...",
// percent-decoded; nothing when the address has no "@" in its authority.
std::optional<TUserInfo> UserInfo(const std::string& url);

// `url` without the "user:password@" of its authority.
std::string WithoutUserInfo(const std::string& url);

// Every "%XX" of `text` as the byte it stands for; anything else as it is.
std::string PercentDecoded(std::string_view text);
