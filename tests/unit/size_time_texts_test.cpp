#include "present/size_time_texts.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/text/utf.h"

namespace vrbolan {
namespace {

const NumberSeparators kDotComma{u",", u"."};
const NumberSeparators kCzech{u"\u00A0", u","};

struct SizeCase {
    std::int64_t count;
    const char* text;  // with "," for thousands and "." for decimals
};

TEST(FormatSize, PicksTheUnitAndTwoDecimals) {
    const SizeCase cases[] = {
        {0, "0.00 Bajtů"},
        {500, "500.00 Bajtů"},
        {1023, "1,023.00 Bajtů"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1152, "1.13 KB"},         // 1.125 exactly: half away from zero on every build
        {1048575, "1,024.00 KB"},  // 1,023.999 stays in kilobytes
        {5000000, "4.77MB"},       // the MB unit has no leading space
        {3500000000, "3.26 GB"},
        {1099511627776, "1,024.00 GB"},  // beyond the table: stays in GB
        {std::numeric_limits<std::int64_t>::max(), "8,589,934,592.00 GB"},
        {-1, "-1.00 Bajtů"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(FormatSize(c.count, kDotComma)), c.text) << c.count;
    }
}

TEST(FormatSize, UsesTheLocaleSeparators) {
    EXPECT_EQ(FormatSize(1536, kCzech), u"1,50 KB");
    EXPECT_EQ(FormatSize(1048575, kCzech), u"1\u00A0024,00 KB");
    EXPECT_EQ(FormatSize(1048064, NumberSeparators{u"", u"."}), u"1023.50 KB");
}

TEST(FormatGrouped, GroupsByThousands) {
    EXPECT_EQ(FormatGrouped(0, kCzech), u"0");
    EXPECT_EQ(FormatGrouped(999, kCzech), u"999");
    EXPECT_EQ(FormatGrouped(1500, kCzech), u"1\u00A0500");
    EXPECT_EQ(FormatGrouped(-1234567, kDotComma), u"-1,234,567");
    EXPECT_EQ(FormatGrouped(std::numeric_limits<std::int64_t>::min(), kDotComma),
              u"-9,223,372,036,854,775,808");
}

TEST(FormatDuration, ChoosesTheLongestFittingForm) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "00 Sek"},
        {5, "05 Sek"},
        {59, "59 Sek"},
        {61, "01 Min 01 Sek"},
        {3661, "01 Hodin 01 Min 01 Sek"},
        {86400, "1 Dnů 00 Hodin 00 Min 00 Sek"},
        {604799, "6 Dnů 23 Hodin 59 Min 59 Sek"},
        {700000, "01 Týdnů 1 Dnů 02 Hodin 26 Min 40 Sek"},
        {60480000, "100 Týdnů 0 Dnů 00 Hodin 00 Min 00 Sek"},
        {std::numeric_limits<std::int32_t>::max(), "3550 Týdnů 5 Dnů 03 Hodin 14 Min 07 Sek"},
        {-5, "00 Sek"},  // nothing left rather than a minus sign
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Utf16ToUtf8(FormatDuration(seconds)), text) << seconds;
    }
}

TEST(RemainingTimeText, ClockBelowADayWordsFromADayOn) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {3661, "01:01:01"},
        {86399, "23:59:59"},
        {86400, "1 Dnů 00 Hodin 00 Min 00 Sek"},
        {-1, "00:00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Utf16ToUtf8(RemainingTimeText(seconds)), text) << seconds;
    }
}

}  // namespace
}  // namespace vrbolan
