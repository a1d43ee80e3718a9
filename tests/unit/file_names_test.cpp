#include "transfer/disk/file_names.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "session/download_session.h"

namespace vrbolan {
namespace {

using namespace std::string_literals;

std::u16string Times(std::size_t count, std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

struct NameCase {
    std::u16string url;
    std::u16string softwareName;
    std::u16string name;
};

// The address and the software name come from the network. Whatever they
// hold, the download gets one plain file in the download folder that
// Windows creates under exactly that name, that shows as it is, and that
// stands beside its partial file's name within a folder entry's length.
TEST(FileNameFromURL, NamesOnePlainFileAsWindowsShowsIt) {
    const std::u16string kFixed = u"stažený soubor";
    const std::u16string kDemo = u"Demo App 1.0";
    const NameCase cases[] = {
        // kept as it came
        {u"http://h/dl/setup.exe", kDemo, u"setup.exe"},
        {u"setup.exe", u"", u"setup.exe"},
        {u"http://h/My%20App.exe", u"", u"My%20App.exe"},
        {u"http://h/ My App.exe", u"", u" My App.exe"},
        {u"http://h/Přehrávač.exe", u"", u"Přehrávač.exe"},
        {u"http://h/a.b.c", u"", u"a.b.c"},
        {u"http://h/.hidden", u"", u".hidden"},
        {u"http://h/CONSOLE.exe", u"", u"CONSOLE.exe"},  // only the exact device names
        {u"http://h/COM10", u"", u"COM10"},
        {u"http://h/CONIN", u"", u"CONIN"},
        // what Windows refuses in a name becomes "_"
        {u"http://h/get?file=setup.exe", kDemo, u"get_file=setup.exe"},
        {u"http://h/a<b>c\"d|e*f.exe", u"", u"a_b_c_d_e_f.exe"},
        {u"http://h/..\\..\\Startup\\x.exe", u"", u".._.._Startup_x.exe"},
        {u"C:\\Windows\\x.exe", u"", u"C__Windows_x.exe"},
        {u"\\\\server\\share\\x.exe", u"", u"__server_share_x.exe"},
        {u"http://h/C:evil.exe", u"", u"C_evil.exe"},
        {u"http://h/file.exe:stream", u"", u"file.exe_stream"},
        {u"http://h/a\u0001b\tc\u001F.exe", u"", u"a_b_c_.exe"},
        {u"http://h/a\0b.exe"s, u"", u"a_b.exe"},
        {u"http://h/\u0001\u0002", kDemo, u"__"},  // only controls
        // bidirectional controls are removed
        {u"http://h/invoice_\u202Efdp.exe", u"", u"invoice_fdp.exe"},
        {u"http://h/a\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061Cb.exe", u"",
         u"ab.exe"},
        // trailing dots and spaces are removed, also once a control has gone
        {u"http://h/setup.exe.", u"", u"setup.exe"},
        {u"http://h/setup.exe . . ", u"", u"setup.exe"},
        {u"http://h/setup.exe.\u200F", u"", u"setup.exe"},
        // device names get "_" in front, whatever follows the first dot
        {u"http://h/CON", u"", u"_CON"},
        {u"http://h/con.exe", u"", u"_con.exe"},
        {u"http://h/Nul.tar.gz", u"", u"_Nul.tar.gz"},
        {u"http://h/aux .txt", u"", u"_aux .txt"},
        {u"http://h/PRN.txt  ", u"", u"_PRN.txt"},
        {u"http://h/COM1 .exe. ", u"", u"_COM1 .exe"},
        {u"http://h/NUL...", u"", u"_NUL"},
        {u"http://h/COM0", u"", u"_COM0"},
        {u"http://h/lpt9.log", u"", u"_lpt9.log"},
        {u"http://h/LPT0.txt", u"", u"_LPT0.txt"},
        {u"http://h/COM\u00B9", u"", u"_COM\u00B9"},
        {u"http://h/conin$", u"", u"_conin$"},
        {u"http://h/CONOUT$.log", u"", u"_CONOUT$.log"},
        {u"http://h/C\u202EON.exe", u"", u"_CON.exe"},  // a device once the control has gone
        // nothing left: the software name through the same rule, else a fixed name
        {u"http://h/dl/", kDemo, kDemo},
        {u"http://h/dl/", u"", kFixed},
        {u"http://h/..", kDemo, kDemo},
        {u"http://h/.", u"", kFixed},
        {u"http://h/ . .", u"", kFixed},
        {u"http://h/\u202E\u202C", u"", kFixed},
        {u"http://h/", u"Přehrávač: CZ/SK <beta>.", u"Přehrávač_ CZ_SK _beta_"},
        {u"http://h/", u"CON", u"_CON"},
        {u"http://h/", u"\u202E. ", kFixed},
        {u"http://h/dl/", u" Demo App 1.0\r\n", kDemo},  // the catalogue's answer ends a line
        // cut to what the partial file's name leaves of a folder entry
        // (255 bytes in UTF-8), before the extension
        {u"http://h/" + Times(250, u"a"), u"", Times(250, u"a")},
        {u"http://h/" + Times(251, u"a") + u".exe", u"", Times(246, u"a") + u".exe"},
        {u"http://h/" + Times(300, u"a"), u"", Times(250, u"a")},
        {u"http://h/" + Times(200, u"ř") + u".exe", u"", Times(123, u"ř") + u".exe"},
        {u"http://h/" + Times(70, u"\U0001F600"), u"", Times(62, u"\U0001F600")},
        {u"http://h/a." + Times(300, u"b"), u"", u"a." + Times(248, u"b")},
        {u"http://h/" + Times(249, u"a") + u" " + Times(10, u"b"), u"", Times(249, u"a")},
        {u"http://h/CON" + Times(300, u" ") + u"x", u"", u"_CON"},
        {u"http://h/" + Times(300, u"a") + u".exe....", u"", Times(246, u"a") + u".exe"},
        {u"http://h/CON." + Times(246, u"x"), u"", u"_CON." + Times(245, u"x")},
    };
    for (const auto& c : cases) {
        const std::string url = Utf16ToUtf8(c.url).substr(0, 60);
        const std::u16string name = FileNameFromURL(c.url, false, c.softwareName);
        EXPECT_EQ(name, c.name) << url;
        const std::u16string partial = FileNameFromURL(c.url, true, c.softwareName);
        EXPECT_EQ(partial, c.name + u".temp") << url;
        EXPECT_LE(Utf16ToUtf8(partial).size(), 255u) << url;
    }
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
