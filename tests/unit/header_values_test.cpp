// The parsers of the headers that resuming relies on, on good and hostile values.
#include "platform/http/header_values.h"

#include <gtest/gtest.h>

#include <array>

namespace vrbolan {
namespace {

using std::chrono::seconds;

TEST(ParseContentRange, TakesOnlyTheExactGrammar) {
    struct Case {
        const char* value;
        std::optional<std::array<std::int64_t, 3>> range;  // first, last, total
    };
    const Case cases[] = {
        {"bytes 100-199/500", std::array<std::int64_t, 3>{100, 199, 500}},
        {"BYTES 0-0/1", std::array<std::int64_t, 3>{0, 0, 1}},
        {"bytes 5-9/*", std::array<std::int64_t, 3>{5, 9, -1}},
        {"bytes 0-9223372036854775806/9223372036854775807",
         std::array<std::int64_t, 3>{0, 9223372036854775806, 9223372036854775807}},
        {"bytes 0-1/9223372036854775808", std::nullopt},  // beyond 64 bits
        {"bytes 99999999999999999999-1/2", std::nullopt},
        {"bytes  100-199/500", std::nullopt},  // blanks a lenient scanner takes
        {"bytes 100 -199/500", std::nullopt},
        {"bytes 100-199/500 ", std::nullopt},
        {"bytes +100-199/500", std::nullopt},
        {"bytes -100-199/500", std::nullopt},
        {"bytes 100-+199/500", std::nullopt},
        {"bytes 200-199/500", std::nullopt},  // last before first
        {"bytes 100-500/500", std::nullopt},  // last beyond the total
        {"bytes */500", std::nullopt},        // no range at all
        {"bytes 100-199", std::nullopt},
        {"items 100-199/500", std::nullopt},
        {"bytes 0x10-0x20/0x30", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto range = ParseContentRange(c.value);
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (range) {
            EXPECT_EQ(range->first, (*c.range)[0]);
            EXPECT_EQ(range->last, (*c.range)[1]);
            EXPECT_EQ(range->total, (*c.range)[2]);
        }
    }
}

TEST(ParseHttpDate, TakesTheFixedFormOnly) {
    const auto date = ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->time_since_epoch().count(), 784111777);
    EXPECT_TRUE(ParseHttpDate("Thu, 29 Feb 2024 23:59:59 GMT"));
    for (const char* bad : {
             "Sunday, 06-Nov-94 08:49:37 GMT",  // the obsolete forms
             "Sun Nov  6 08:49:37 1994",
             "Sun, 06 Nov 1994 08:49:37 UTC",
             "Sun, 6 Nov 1994 08:49:37 GMT",
             "Sun, 06 nov 1994 08:49:37 GMT",
             "Xyz, 06 Nov 1994 08:49:37 GMT",
             "Thu, 29 Feb 2023 12:00:00 GMT",  // no such day
             "Sun, 06 Nov 1994 24:00:00 GMT",
             "Sun, 06 Nov 1994 08:60:00 GMT",
             "Sun, 06 Nov 1994 08:49:37 GMT ",
             "Sun, 06 Nov +994 08:49:37 GMT",
         }) {
        EXPECT_FALSE(ParseHttpDate(bad)) << bad;
    }
}

TEST(ParseRetryAfter, SecondsOrADateAgainstTheAnswersOwnClock) {
    const std::chrono::sys_seconds now{seconds(1000000000)};
    const auto date = ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ParseRetryAfter("120", std::nullopt, now), seconds(120));
    EXPECT_EQ(ParseRetryAfter("0", std::nullopt, now), seconds(0));
    EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:50:07 GMT", date, now), seconds(30))
        << "against the Date of the answer, not our clock";
    EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:00:00 GMT", date, now), seconds(0))
        << "a date in the past";
    EXPECT_EQ(ParseRetryAfter("Sun, 09 Sep 2001 01:47:00 GMT", std::nullopt, now), seconds(20))
        << "against our clock without a Date";
    for (const char* bad : {"-5", "+5", " 5", "5 s", "soon", "", "99999999999999999999"}) {
        EXPECT_FALSE(ParseRetryAfter(bad, std::nullopt, now)) << bad;
    }
}

TEST(IfRangeValidator, AStrongTagElseALastModifiedOldEnough) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> validator;
    };
    const std::string modified = "Sun, 01 Jun 2025 08:00:00 GMT";
    const Case cases[] = {
        {"a strong tag", {{"ETag", "\"abc\""}, {"Last-Modified", modified}}, "\"abc\""},
        {"a weak tag rules the date out too",
         {{"ETag", "W/\"abc\""},
          {"Last-Modified", modified},
          {"Date", "Mon, 02 Jun 2025 10:00:00 GMT"}},
         std::nullopt},
        {"a tag with a control character", {{"ETag", "\"a\x01\""}}, std::nullopt},
        {"a tag without quotes", {{"ETag", "abc"}}, std::nullopt},
        {"a date a minute before the answer",
         {{"Last-Modified", modified}, {"Date", "Sun, 01 Jun 2025 08:01:00 GMT"}},
         modified},
        {"a date half a minute before the answer",
         {{"Last-Modified", modified}, {"Date", "Sun, 01 Jun 2025 08:00:30 GMT"}},
         std::nullopt},
        {"a date without the answer's Date", {{"Last-Modified", modified}}, std::nullopt},
        {"a date in an obsolete form",
         {{"Last-Modified", "Sunday, 01-Jun-25 08:00:00 GMT"},
          {"Date", "Mon, 02 Jun 2025 10:00:00 GMT"}},
         std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        ResponseHead head;
        head.status = 200;
        head.headers = c.headers;
        EXPECT_EQ(IfRangeValidator(head), c.validator) << c.name;
    }
    EXPECT_TRUE(IsIfRangeValidator("\"abc\""));
    EXPECT_TRUE(IsIfRangeValidator(modified));
    EXPECT_FALSE(IsIfRangeValidator("\"abc"));
    EXPECT_FALSE(IsIfRangeValidator("\"abc\"\r\nX-Evil: 1"));
    EXPECT_FALSE(IsIfRangeValidator(""));
}

}  // namespace
}  // namespace vrbolan
