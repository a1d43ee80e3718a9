#include "transfer/disk/file_names.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "session/download_session.h"

namespace vrbolan {
namespace {

struct NameCase {
    const char16_t* url;
    const char16_t* name;
};

TEST(FileNameFromURL, TakesTheLastSegmentAsItComes) {
    const NameCase cases[] = {
        {u"http://h/dl/setup.exe", u"setup.exe"},
        {u"http://h/dl/", u""},  // a folder address gives no name
        {u"setup.exe", u"setup.exe"},
        {u"http://h/My%20App.exe", u"My%20App.exe"},
        {u"http://h/My App.exe", u"My App.exe"},
        {u"http://h/get.php?id=5", u"get.php?id=5"},
        {u"http://h/Přehrávač.exe", u"Přehrávač.exe"},
        {u"http://h/a.b.c", u"a.b.c"},
        {u"http://h/.hidden", u".hidden"},
        {u"http://h/CONSOLE.exe", u"CONSOLE.exe"},  // only the exact device names are special
        {u"http://h/COM10", u"COM10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameFromURL(c.url, false), c.name) << Utf16ToUtf8(c.url);
        EXPECT_EQ(FileNameFromURL(c.url, true), std::u16string(c.name) + u".temp");
    }
}

// The name comes from the lookup service; none of these may leave the
// download folder or address a device or a stream instead of a plain file.
TEST(FileNameFromURL, KeepsHostileNamesInsideTheFolder) {
    const NameCase cases[] = {
        {u"http://h/..\\..\\Startup\\x.exe", u".._.._Startup_x.exe"},
        {u"http://h/a\\b", u"a_b"},
        {u"http://h/..", u"__"},
        {u"http://h/.", u"_"},
        {u"http://h/...", u"___"},
        {u"http://h/. .", u"_ _"},
        {u"http://h/C:evil.exe", u"C_evil.exe"},
        {u"http://h/file.exe:stream", u"file.exe_stream"},
        {u"\\\\server\\share\\x.exe", u"__server_share_x.exe"},
        {u"C:\\Windows\\x.exe", u"C__Windows_x.exe"},
        {u"http://h/CON", u"_CON"},
        {u"http://h/con.exe", u"_con.exe"},
        {u"http://h/Nul.tar.gz", u"_Nul.tar.gz"},
        {u"http://h/PRN ", u"_PRN "},
        {u"http://h/aux .txt", u"_aux .txt"},
        {u"http://h/COM1", u"_COM1"},
        {u"http://h/lpt9.log", u"_lpt9.log"},
        {u"http://h/COM\u00B9", u"_COM\u00B9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameFromURL(c.url, false), c.name) << Utf16ToUtf8(c.url);
    }
    // The partial suffix never turns a device name back into one: "_CON.temp".
    EXPECT_EQ(FileNameFromURL(u"http://h/CON", true), u"_CON.temp");
}

TEST(DownloadDirPath, AppendsOneBackslashToTheSetting) {
    DownloadSession session;
    EXPECT_EQ(DownloadDirPath(session), u"\\");
    session.DownloadDirSetting.Set(u"C:\\Users\\Jana\\Documents");
    EXPECT_EQ(DownloadDirPath(session), u"C:\\Users\\Jana\\Documents\\");
    session.DownloadDirSetting.Set(u"D:\\");
    EXPECT_EQ(DownloadDirPath(session), u"D:\\\\");  // not looked at, as Windows accepts it
}

}  // namespace
}  // namespace vrbolan
