#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace vrbolan {
namespace {

TEST(Utf, RoundTripsCzechAndAstralText) {
    const std::u16string text = u"Příliš žluťoučký kůň \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(u"\u00E1"), "\xC3\xA1");
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                    // a byte that never starts a sequence
        {"\xC3", u"\uFFFD"},              // cut off at the end
        {"\xC3(", u"\uFFFD("},            // continuation missing
        {"\xC0\xAF", u"\uFFFD"},          // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Utf8ToUtf16(bytes), text);
    }
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
}  // namespace vrbolan
