// The parts of an address that are not sent as written: the fragment, and the credentials.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/UrlParts.h"

namespace {

TEST(UrlParts, TheFragmentIsEverythingFromTheFirstHash) {
  const struct {
    std::string url;
    std::string sent;
  } cases[] = {
      {"http://h/list.ini", "http://h/list.ini"},
      {"http://h/list.ini#top", "http://h/list.ini"},
      {"http://h/list.ini?v=2#top", "http://h/list.ini?v=2"},
      {"http://h/a#b#c", "http://h/a"},
      {"http://h/#", "http://h/"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutFragment(c.url), c.sent) << c.url;
}

TEST(UrlParts, UserInfoIsDecodedAndTakenOnlyFromTheAuthority) {
  const struct {
    std::string url;
    // nullopt means the address names no user at all; a user without a password has an empty
    // password, whether or not the colon is there ("u@" and "u:@").
    std::optional<TUserInfo> info;
    std::string without;
  } cases[] = {
      {"http://h/list.ini", std::nullopt, "http://h/list.ini"},
      {"http://u:p@h:81/x", TUserInfo{"u", "p"}, "http://h:81/x"},
      {"http://u@h/x", TUserInfo{"u", ""}, "http://h/x"},
      {"http://u:@h", TUserInfo{"u", ""}, "http://h"},
      {"http://al%20ice:p%40ss%3Aw%25rd@h/", TUserInfo{"al ice", "p@ss:w%rd"}, "http://h/"},
      {"http://u:p@ss@h/", TUserInfo{"u", "p@ss"}, "http://h/"},  // the last "@" ends it
      {"http://h/a@b", std::nullopt, "http://h/a@b"},             // in the path: no user
      {"http://h/?to=u@x", std::nullopt, "http://h/?to=u@x"},
      {"http://h#u@x", std::nullopt, "http://h#u@x"},
      {"bob:pw@proxy:3128", TUserInfo{"bob", "pw"}, "proxy:3128"},  // a proxy without scheme
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<TUserInfo> info = UserInfo(c.url);
    // This must hold before the fields are compared: c.info is dereferenced below whenever info
    // has a value.
    ASSERT_EQ(info.has_value(), c.info.has_value());
    if (info) {
      EXPECT_EQ(info->user, c.info->user);
      EXPECT_EQ(info->password, c.info->password);
    }
    EXPECT_EQ(WithoutUserInfo(c.url), c.without);
  }
}

TEST(UrlParts, PercentDecodingLeavesWhatIsNoEscapeAsItIs) {
  EXPECT_EQ(PercentDecoded("%41%62%2f%2F"), "Ab//");
  EXPECT_EQ(PercentDecoded("100%"), "100%");
  EXPECT_EQ(PercentDecoded("%zz%4"), "%zz%4");
  // Built by length, because a "\0" literal would convert to an empty string.
  EXPECT_EQ(PercentDecoded("%00"), std::string(1, '\0'));
}

}  // namespace
