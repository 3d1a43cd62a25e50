// The rules of channels and staged rollouts on their own: who is let in and when, the share's
// spelling and spread, the state's lines, the one value --channel writes, and JSON strings.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Channel.h"
#include "core/IniEdit.h"
#include "core/IniFile.h"
#include "core/JsonText.h"
#include "core/ListDate.h"
#include "core/Rollout.h"
#include "core/StateLines.h"
#include "engine/EventPump.h"
#include "engine/RolloutShare.h"
#include "trust/ListChannel.h"

namespace {

constexpr std::int64_t kPublished = 1800000000;  // 2027-01-15T08:00:00Z
constexpr std::int64_t kHour = 3600;

// PUBLISHED is always filled in, so a test that wants it absent has to reset it afterwards. A key
// passed as nullopt sets no limit.
TRolloutKeys Keys(std::optional<std::int64_t> hours, std::optional<int> percent) {
  TRolloutKeys keys;
  keys.hours = hours;
  keys.percent = percent;
  keys.published = kPublished;
  return keys;
}

TEST(RolloutRuleTest, SharesAtTheEdgesOfThePercentage) {
  const struct {
    const char* name;
    std::uint32_t share;
    int percent;
    bool waits;
    std::optional<int> needed;
  } cases[] = {
      {"share 0 with 0 %: nobody", 0, 0, true, 1},
      {"share 0 with 1 %", 0, 1, false, std::nullopt},
      {"just below the line", 99999999, 10, false, std::nullopt},  // 0.099999999
      {"on the line", 100000000, 10, true, 11},                    // 0.1: 10 < 10 fails
      {"just above the line", 100000001, 10, true, 11},
      {"1 - e with 99 %", kShareScale - 1, 99, true, 100},
      {"1 - e with 100 %: everybody", kShareScale - 1, 100, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock reading is 0, long before PUBLISHED. Without hours the time must play no part, so
    // the rows are decided by percentage alone and no `from` is given.
    const TRolloutVerdict verdict = JudgeRollout(Keys(std::nullopt, c.percent), c.share, 0);
    EXPECT_EQ(verdict.Waits(), c.waits);
    EXPECT_EQ(verdict.percentNeeded, c.needed);
    EXPECT_FALSE(verdict.from);
  }
}

// The turn is PUBLISHED plus the share of the window, rounded down to a second, and the wait ends
// on that very second. Half of 72 hours gives 36 hours; 0.999999999 of 259200 seconds gives
// 259199, so even the highest share is in one second before the window closes.
TEST(RolloutRuleTest, SharesSpreadOverTheHoursFromPublished) {
  const struct {
    const char* name;
    std::uint32_t share;
    std::int64_t hours;
    std::int64_t now;
    bool waits;
    std::int64_t from;
  } cases[] = {
      {"share 0 takes it when published", 0, 72, kPublished, false, kPublished},
      {"share 0 not before it", 0, 72, kPublished - 1, true, kPublished},
      {"half: 36 hours on", 500000000, 72, kPublished + 36 * kHour, false, kPublished + 36 * kHour},
      {"half: a second before", 500000000, 72, kPublished + 36 * kHour - 1, true,
       kPublished + 36 * kHour},
      {"1 - e: the last second of 72 hours", kShareScale - 1, 72, kPublished + 72 * kHour - 1,
       false, kPublished + 72 * kHour - 1},
      {"1 - e: 2 seconds before the end", kShareScale - 1, 72, kPublished + 72 * kHour - 2, true,
       kPublished + 72 * kHour - 1},
      {"0 hours: at once", kShareScale - 1, 0, kPublished, false, kPublished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRolloutVerdict verdict = JudgeRollout(Keys(c.hours, std::nullopt), c.share, c.now);
    EXPECT_EQ(verdict.Waits(), c.waits);
    // No percentage is set here, so time is the only possible reason to wait and the two flags
    // must agree. `from` is filled in whether or not the share still waits.
    EXPECT_EQ(verdict.waitsForTime, c.waits);
    EXPECT_EQ(verdict.from, c.from);
  }
}

TEST(RolloutRuleTest, WithBothKeysBothMustLetItIn) {
  const std::uint32_t share = 300000000;  // 0.3: 21.6 hours of 72, needs 31 %
  // Multiplied before dividing, to keep the tenth of an hour in integers: 216 * 3600 / 10 is 77760
  // seconds, or 21.6 hours.
  const std::int64_t at = kPublished + 216 * kHour / 10;
  const struct {
    const char* name;
    int percent;
    std::int64_t now;
    bool waits;
  } cases[] = {
      {"neither", 30, at - 1, true},
      {"the time only", 30, at, true},
      {"the percentage only", 31, at - 1, true},
      {"both", 31, at, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgeRollout(Keys(72, c.percent), share, c.now).Waits(), c.waits);
  }
}

// With no date to count from, the window is dropped instead of blocking: even the highest share at
// clock 0 gets in.
TEST(RolloutRuleTest, HoursWithoutPublishedHoldNobodyBack) {
  TRolloutKeys keys = Keys(72, std::nullopt);
  keys.published.reset();
  EXPECT_FALSE(JudgeRollout(keys, kShareScale - 1, 0).Waits());
}

// The keys would hold back everybody (0 %), which is the case an override is for. An empty minimum
// overrides nothing, and an installed version equal to the minimum is not below it. In the last
// row '1' sorts before '9', so "1.9" counts as above "1.10" although 9 is less than 10 as a
// number.
TEST(RolloutRuleTest, CriticalAndMinimumVersionEndTheWait) {
  const struct {
    const char* name;
    bool critical;
    std::string minVersion;
    std::string installed;
    bool overridden;
  } cases[] = {
      {"neither", false, "", "1.0", false},
      {"critical", true, "", "1.0", true},
      {"installed below the minimum", false, "1.5", "1.0", true},
      {"installed at the minimum", false, "1.5", "1.5", false},
      {"installed above the minimum", false, "1.5", "1.6", false},
      {"the minimum by bytes, not numbers", false, "1.10", "1.9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRolloutKeys keys = Keys(72, 0);
    keys.critical = c.critical;
    keys.minVersion = c.minVersion;
    EXPECT_EQ(RolloutOverridden(keys, c.installed), c.overridden);
  }
}

// Every path reads as `text`.
TIniSource TextIni(std::string text) {
  // The lambda owns the text, so the source stays usable after the argument is gone, and each read
  // hands out a fresh copy.
  return TIniSource([text = std::move(text)](const std::string&) { return std::optional(text); });
}

// Absent and 0 must stay apart: an absent percentage sets no limit while 0 admits nobody, and an
// empty ROLLOUTHOURS is absent, not a window of 0 hours. A bad value drops only its own key, as
// the last row shows by keeping its 0 %.
TEST(RolloutRuleTest, KeysOutsideTheirRangeCountAsAbsent) {
  const struct {
    const char* info;
    std::optional<std::int64_t> hours;
    std::optional<int> percent;
    bool critical;
  } cases[] = {
      {"ROLLOUTHOURS=72\nROLLOUTPERCENT=10\nCRITICAL=1\n", 72, 10, true},
      {"ROLLOUTHOURS=-1\nROLLOUTPERCENT=101\nCRITICAL=yes\n", std::nullopt, std::nullopt, false},
      {"ROLLOUTHOURS=87601\nROLLOUTPERCENT=5.5\n", std::nullopt, std::nullopt, false},
      {"ROLLOUTHOURS=\nROLLOUTPERCENT=0\nCRITICAL=0\n", std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const TIniSource ini = TextIni(std::string("[INFO]\nVERSION=2\n") + c.info);
    const TRolloutKeys keys = ReadRolloutKeys(TMemIniFile(ini, "list.ini"));
    EXPECT_EQ(keys.hours, c.hours);
    EXPECT_EQ(keys.percent, c.percent);
    EXPECT_EQ(keys.critical, c.critical);
  }
}

// The one accepted form is "0." with exactly nine digits, so 42 is padded to 0.000000042 and a
// short "0.5" is refused. "1.000000000" is refused because a share stays below the scale.
TEST(RolloutRuleTest, ASharesSpellingReadsBackAndNothingElseReads) {
  for (const std::uint32_t share : {0u, 1u, 123456789u, kShareScale - 1}) {
    SCOPED_TRACE(share);
    EXPECT_EQ(ParseShare(FormatShare(share)), share);
  }
  EXPECT_EQ(FormatShare(42), "0.000000042");
  for (const char* bad : {"", "0.5", "1.000000000", "0.12345678x", "0.1234567890", " 0.123456789"})
    EXPECT_EQ(ParseShare(bad), std::nullopt) << bad;
}

// Hands out the given values in order and counts them. `at` throws past the third, so a draw that
// keeps rejecting fails the test instead of reading beyond the array.
class TCountingRandom final : public TRandomSource {
 public:
  explicit TCountingRandom(std::array<std::uint64_t, 3> bits) : bits_(bits) {}
  uint64_t Draw() override { return bits_.at(drawn++); }
  std::size_t drawn = 0;

 private:
  std::array<std::uint64_t, 3> bits_;
};

// 2^64 is no multiple of 1000000000: the last 709551616 values would make the low shares slightly
// likelier, so they are rejected. All ones falls among them; the second value is taken and gives
// 567891234. The count of 2 shows that the third was left alone.
TEST(RolloutRuleTest, TheUnevenTopOfSixtyFourBitsIsDrawnAgain) {
  TCountingRandom random({~std::uint64_t{0}, 1234567891234ull, 0});
  EXPECT_EQ(DrawShare(random), 1234567891234ull % kShareScale);
  EXPECT_EQ(random.drawn, 2u);
}

// A signed list that names no channel counts as stable, so stable takes it and beta refuses it.
// Unsigned, the missing name is no evidence and the list passes, but a name that differs is
// refused either way.
TEST(ChannelRuleTest, AListOfAnotherChannelIsRefused) {
  const struct {
    const char* name;
    std::string installed, listed;
    bool signedList, refused;
  } cases[] = {
      {"stable takes a stable list", "stable", "stable", true, false},
      {"stable takes a signed list naming none", "stable", "", true, false},
      {"beta takes a beta list", "beta", "beta", true, false},
      {"names compare without case", "beta", "BETA", true, false},
      {"beta refuses a signed stable list", "beta", "stable", true, true},
      {"beta refuses a signed list naming none", "beta", "", true, true},
      {"stable refuses a signed beta list", "stable", "beta", true, true},
      {"unsigned, a list naming none proves nothing", "beta", "", false, false},
      {"unsigned, a list naming another is refused", "stable", "beta", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = ChannelMismatch(c.installed, c.listed, c.signedList);
    EXPECT_EQ(!why.empty(), c.refused) << why;
    if (c.refused) {
      // The reason has to quote the installed channel, so that the reader of the message sees
      // which one the list was held against.
      EXPECT_NE(why.find("\"" + c.installed + "\""), std::string::npos) << why;
    }
  }
}

TEST(ChannelRuleTest, OnlyPlainNamesAreChannels) {
  for (const char* good : {"stable", "beta", "nightly-2", "rc_1.5"})
    EXPECT_EQ(ChannelNameProblem(good), "") << good;
  // The last name has only plain letters; its 33 characters are what rules it out.
  for (const char* bad :
       {"", "be ta", "beta=1", "[x]", "测试", "a/b", "abcdefghijabcdefghijabcdefghijabc"})
    EXPECT_NE(ChannelNameProblem(bad), "") << bad;
}

// A line counts only once its line end is there, so a tail left by a cut-off write is removed
// before the new line is appended; otherwise "PUBL" would run into it. Keys are compared whole,
// which keeps PUBLISHED apart from PUBLISHED.beta.
TEST(StateLinesTest, OneLineChangesAndTheOthersStay) {
  const struct {
    const char* name;
    std::string text, key, value, after;
  } cases[] = {
      {"into nothing", "", "SHARE", "0.5", "SHARE=0.5\n"},
      {"after the date", "PUBLISHED=x\n", "SHARE", "0.5", "PUBLISHED=x\nSHARE=0.5\n"},
      {"in place", "PUBLISHED=x\nSHARE=0.1\n", "PUBLISHED", "y", "PUBLISHED=y\nSHARE=0.1\n"},
      {"a key is whole", "PUBLISHED.beta=x\n", "PUBLISHED", "y", "PUBLISHED.beta=x\nPUBLISHED=y\n"},
      {"a cut-off tail is dropped", "SHARE=0.1\nPUBL", "PUBLISHED", "y",
       "SHARE=0.1\nPUBLISHED=y\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithStateValue(c.text, c.key, c.value), c.after);
    EXPECT_EQ(StateValue(c.after, c.key), c.value);
  }
  EXPECT_EQ(StateValue("SHARE=0.1", "SHARE"), std::nullopt);  // no line end: no line
}

// A missing key goes directly below the first matching header, and a missing section goes at the
// end, after a line end is supplied if the text lacks one. Added lines follow the file's own line
// ends, while a replaced line keeps its own, so the CRLF stays on that one line. Section and key
// match without regard to case.
TEST(IniEditTest, TheValueASettingsReaderFindsIsTheOneWritten) {
  const struct {
    const char* name;
    std::string text, after;
  } cases[] = {
      {"no file", "", "[UPDATE]\nCHANNEL=beta\n"},
      {"another section", "[X]\r\nA=1\r\n", "[X]\r\nA=1\r\n[UPDATE]\r\nCHANNEL=beta\r\n"},
      {"no line end at the end", "[X]\nA=1", "[X]\nA=1\n[UPDATE]\nCHANNEL=beta\n"},
      {"the section without the key", "[update]\nPROXY=none\n",
       "[update]\nCHANNEL=beta\nPROXY=none\n"},
      {"the key in place", "; mine\n[UPDATE]\nPROXY=none\n channel = stable \r\nLOGFILE=l\n",
       "; mine\n[UPDATE]\nPROXY=none\nCHANNEL=beta\r\nLOGFILE=l\n"},
      {"only the first section counts", "[UPDATE]\nA=1\n[UPDATE]\nCHANNEL=x\n",
       "[UPDATE]\nCHANNEL=beta\nA=1\n[UPDATE]\nCHANNEL=x\n"},
      {"a comment is no key", "[UPDATE]\n;CHANNEL=x\n", "[UPDATE]\nCHANNEL=beta\n;CHANNEL=x\n"},
      {"the header the last line", "[UPDATE]", "[UPDATE]\nCHANNEL=beta\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = WithIniValue(c.text, "UPDATE", "CHANNEL", "beta");
    EXPECT_EQ(after, c.after);
    // Read back with the lookup itself: a value written into the second [UPDATE] section, say,
    // would be in the text and still not be found.
    EXPECT_EQ(FindIniValue(after, "UPDATE", "CHANNEL"), "beta");
  }
}

TEST(JsonTextTest, StringsAreEscapedAndAlwaysValid) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"2.0", "\"2.0\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\ttab\x01", "\"line\\nnext\\ttab\\u0001\""},
      {"升级", "\"升级\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
  // An absent value is the bare word null, without quotes, which keeps it distinct from the string
  // "null".
  EXPECT_EQ(JsonStringOrNull(std::nullopt), "null");
  EXPECT_EQ(JsonStringOrNull(std::string("x")), "\"x\"");
}

}  // namespace
