#include "lookup/download_identity.h"

#include <gtest/gtest.h>

#include "lookup/build_config.h"
#include "lookup/lookup_service.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

TEST(DownloadIdFromFileName, TakesTheDigitsOfTheNameBeforeItsFirstParenthesis) {
    const std::pair<std::u16string, const char16_t*> cases[] = {
        {u"C:\\Users\\Jana\\Downloads\\setup_12345.exe", u"12345"},
        {u"C:\\Downloads\\setup_12345 (1).exe", u"12345"},
        {u"C:\\Downloads\\setup_12345(1).exe", u"12345"},
        {u"C:\\Downloads\\app2-500.exe", u"2500"},
        {u"C:\\Downloads\\setup.exe", u""},
        {u"C:\\2024 (7)\\x9\\setup_00042.exe", u"00042"},  // folders never count
        {u"D:setup_7.exe", u"7"},
        {u"setup_\uFF11\uFF12_\u0663_5.exe", u"5"},  // full-width and Arabic-Indic digits drop
        {u"C:\\a\\setup_1(" + std::u16string(99, u'x') + u"23.exe", u"123"},
        {u"C:\\a\\setup_1(" + std::u16string(98, u'x') + u"23.exe", u"13"},
    };
    for (const auto& [path, id] : cases) {
        EXPECT_EQ(DownloadIdFromFileName(path), id) << Utf16ToUtf8(path);
    }
}

TEST(DigitsOnly, KeepsAsciiDigitsInOrder) {
    EXPECT_EQ(DigitsOnly(u"a1b2c3"), u"123");
    EXPECT_EQ(DigitsOnly(u"none"), u"");
    EXPECT_EQ(DigitsOnly(u"007"), u"007");
}

TEST(TrimControlAndSpace, CutsEverythingUpToSpaceFromBothEnds) {
    EXPECT_EQ(TrimControlAndSpace(u" http://h/x.exe\r\n"), u"http://h/x.exe");
    EXPECT_EQ(TrimControlAndSpace(u"\t\x01 a b \x1f"), u"a b");
    EXPECT_EQ(TrimControlAndSpace(u" \r\n\t "), u"");
    EXPECT_EQ(TrimControlAndSpace(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");  // no-break space stays
}

TEST(LookupUrls, AppendTheIdentifierUnderTheServiceAddress) {
    const std::u16string base = kLookupBaseUrl;
    EXPECT_EQ(AddressLookupUrl(u"00123"), base + u"/downloader/id2url.php?id=00123");
    EXPECT_EQ(NameLookupUrl(u""), base + u"/downloader/id2name.php?id=");
}

}  // namespace
}  // namespace vrbolan
