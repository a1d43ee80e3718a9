// The Windows implementations of the system ports, run under Wine.
#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>

#include "launch/mark_of_the_web.h"
#include "platform/errors.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/locale.h"
#include "platform/os/system_error_text.h"
#include "platform/os/tcp_connection.h"
#include "platform/os/temp_dir.h"
#include "platform/text/utf.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide.h"
#include "platform/win32/zone_marking.h"
#include "present/size_time_texts.h"
#include "support/closed_port.h"
#include "support/scratch_dir.h"

namespace vrbolan {
namespace {

// A failed lookup returns INVALID_FILE_ATTRIBUTES, which has all its bits set, so the directory
// bit alone would call a missing path a folder.
bool IsFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(SystemTempDir, IsAnExistingFolderEndingWithABackslash) {
    const std::u16string dir = SystemTempDir();
    // back() on an empty string is undefined, so an empty answer has to end the test here.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), u'\\');
    EXPECT_TRUE(IsFolder(dir));
}

TEST(LookUpFile, TakesWildcardsLiterally) {
    testing::ScratchDir dir;
    // Taken as a search pattern, "get?id=5" would find this file through its "_", and "get*" would
    // find it too. Both lookups below must therefore come back empty.
    dir.MakeFile(u"get_id=5", 10);
    const std::u16string base = dir.Text() + u"\\";
    ASSERT_TRUE(LookUpFile(base + u"get_id=5"));
    EXPECT_FALSE(LookUpFile(base + u"get?id=5")) << "a \"?\" must not match another file";
    EXPECT_FALSE(LookUpFile(base + u"get*"));
}

TEST(LookUpFile, SeesFoldersAndLargeFiles) {
    testing::ScratchDir dir;
    // The size lies above 2^32 (4294967296): kept in 32 bits, it would come back as 705032704.
    dir.MakeFile(u"big.bin", 5000000000);
    const auto folder = LookUpFile(dir.Text());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_folder);
    const auto big = LookUpFile(dir.Text() + u"\\big.bin");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size, 5000000000);
    EXPECT_FALSE(big->is_folder);
}

// The attachment service and the stream fallback. Wine registers no
// attachment service and reports no named streams, so there the program
// writes no mark at all; on Windows the service marks the file.
TEST(ZoneMarking, AHarmlessFileIsNotRefusedAndStays) {
    testing::ScratchDir dir;
    dir.MakeFile(u"tool.exe", 10);
    const std::u16string path = dir.Text() + u"\\tool.exe";
    // COM is open on this thread just for the call. The verdict and the reason are read after it
    // is closed again.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const AttachmentAnswer answer = AttachmentSave(path, u"http://files.example/tool.exe");
    CoUninitialize();
    // Only a refusal fails the test, since the verdict differs with and without an attachment
    // service. The lookup after it makes sure that the file was not deleted.
    EXPECT_NE(answer.verdict, AttachmentAnswer::Verdict::kRefused) << Utf16ToUtf8(answer.reason);
    EXPECT_TRUE(LookUpFile(path));
}

TEST(ZoneMarking, AWrittenMarkIsTheFilesStream) {
    testing::ScratchDir dir;
    dir.MakeFile(u"tool.exe", 10);
    const std::u16string path = dir.Text() + u"\\tool.exe";
    if (!KeepsNamedStreams(path)) {
        GTEST_SKIP() << "this volume keeps no named streams (so under Wine)";
    }
    const std::string mark = InternetZoneIdentifier(u"http://files.example/tool.exe");
    WriteZoneIdentifier(path, mark);
    // The part after the colon names an alternate stream of the same file, so this reads the mark
    // and not the file's own ten bytes.
    EXPECT_EQ(ReadSmallFile(path + u":Zone.Identifier", 4096), mark);
}

// The real registry under a key of this test's own, removed at the end.
class CurrentUserRegistry : public ::testing::Test {
  protected:
    ~CurrentUserRegistry() override {
        // The order matters: RegDeleteKeyW refuses a key that still has subkeys. This run's
        // subtree goes first, and the shared parent then goes only if no other run has a key under
        // it.
        RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(path).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VrbolanTest");  // unless another run uses it
    }

    // Sets a value as another program may have left it.
    void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key;
        // ASSERT_EQ returns from the function it stands in, so this helper must return void, and a
        // failure here ends SetRaw but not the test that called it.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Type, bytes and size are stored just as given and no terminating null is added, which
        // lets a test leave a value that the program itself would not write.
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }

    // The process id gives each run a key of its own, so that runs side by side neither see nor
    // delete each other's values.
    const std::u16string path =
        u"Software\\VrbolanTest\\" + AsciiToUtf16(std::to_string(GetCurrentProcessId()));
    Win32Registry registry;
};

TEST_F(CurrentUserRegistry, WritesTextWithItsNullAndReadsItBack) {
    const std::u16string folder = u"C:\\Stažené soubory";
    {
        // This key object ends with the block, so the checks below see what reached the registry
        // and not something the object still holds.
        const auto key = registry.OpenOrCreate(path);
        ASSERT_TRUE(key) << "a missing key is created";
        EXPECT_FALSE(key->Read(u"DownloadDir")) << "no such value yet";
        key->WriteText(u"DownloadDir", folder);
    }
    // Read back through the plain API, because the stored type and byte count are what matters
    // here and the program's own reader could hide a mistake in them.
    HKEY raw;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(path).c_str(), 0, KEY_READ, &raw),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Without a data buffer the call reports just the type and the size in bytes.
    RegQueryValueExW(raw, L"DownloadDir", nullptr, &type, nullptr, &size);
    RegCloseKey(raw);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The folder has 18 characters, so 19 with the null, of two bytes each: 38.
    EXPECT_EQ(size, (folder.size() + 1) * 2) << "the characters and their terminating null";

    const auto key = registry.OpenOrCreate(path);
    const auto value = key->Read(u"DownloadDir");
    ASSERT_TRUE(value);
    EXPECT_EQ(RegistryText(u"DownloadDir", *value), folder);
}

TEST_F(CurrentUserRegistry, ReadsValuesOfOtherTypesAsTheyAre) {
    const wchar_t expand[] = L"%USERPROFILE%\\Downloads";
    // sizeof counts the array's terminating null too: 24 characters, 48 bytes.
    SetRaw(L"Expand", REG_EXPAND_SZ, expand, sizeof expand);
    // Zero bytes means that not even a terminating null is stored. Reading it must give an empty
    // text, without looking for a last character to strip.
    SetRaw(L"Empty", REG_SZ, L"", 0);
    const DWORD number = 1;
    SetRaw(L"Number", REG_DWORD, &number, sizeof number);
    const auto key = registry.OpenOrCreate(path);
    ASSERT_TRUE(key);
    EXPECT_EQ(RegistryText(u"Expand", *key->Read(u"Expand")), u"%USERPROFILE%\\Downloads")
        << "not expanded";
    EXPECT_EQ(RegistryText(u"Empty", *key->Read(u"Empty")), u"");
    try {
        RegistryText(u"Number", *key->Read(u"Number"));
        FAIL() << "a number read as text";
    } catch (const RegistryError& error) {
        // The name is passed to RegistryText along with the value so that the error can tell which
        // value has the wrong type.
        EXPECT_NE(std::string(error.what()).find("Number"), std::string::npos);
    }
}

// Run with a Czech user locale (see CMakeLists.txt).
TEST(CzechLocale, SeparatorsAreANoBreakSpaceAndAComma) {
    ASSERT_EQ(GetUserDefaultLCID(), 0x0405u) << "the test must run with a Czech user locale";
    const NumberSeparators separators = UserNumberSeparators();
    EXPECT_EQ(separators.thousands, u"\u00A0");
    EXPECT_EQ(separators.decimal, u",");
    // One byte short of 1 MB: 1048575 / 1024 is 1023.999, which rounds to 1024,00 but stays in KB.
    // It also has four digits before the comma, so both separators show up in one text.
    EXPECT_EQ(FormatSize(1048575, separators), u"1\u00A0024,00 KB");
}

// Run with a Czech user locale: the system's texts arrive with their accents
// (the narrow function would give code page 1250, misread later as UTF-8)
// through the file layer; Winsock's refusal is told in our own words.
TEST(CzechLocale, SystemErrorTextsKeepTheirAccents) {
    ASSERT_EQ(GetUserDefaultLCID(), 0x0405u) << "the test must run with a Czech user locale";
    EXPECT_EQ(SystemErrorText(ERROR_FILE_EXISTS), u"Soubor již existuje.");

    testing::ScratchDir dir;
    // Both files exist, so the move has to fail on its target instead of replacing it.
    std::ofstream(dir.Fs() / "a") << "a";
    std::ofstream(dir.Fs() / "b") << "b";
    try {
        MoveFileNoReplace(dir.Text() + u"\\a", dir.Text() + u"\\b");
        FAIL() << "the target exists";
    } catch (const FileError& e) {
        // The exception carries UTF-8 and is compared as UTF-16, so accents lost on the way would
        // make the search fail.
        const std::u16string text = Utf8ToUtf16(e.what());
        EXPECT_NE(text.find(SystemErrorText(e.Code())), std::u16string::npos) << e.what();
        // The expected text above comes from SystemErrorText itself, and both could be garbled
        // alike. A fixed Czech word rules that out.
        EXPECT_NE(text.find(u"již"), std::u16string::npos) << e.what();
    }

    const testing::ClosedPort closed;
    const std::uint16_t port = closed.Port();
    // It stays false, and the time limit is long, so kRefused has to come from the closed port and
    // not from a cancel or a timeout.
    const std::atomic<bool> cancel{false};
    TcpConnection connection;
    try {
        connection.Connect("127.0.0.1", port, std::chrono::seconds(10), cancel);
        FAIL() << "nobody listens";
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.Failure(), NetworkFailure::kRefused);
        EXPECT_STREQ(e.what(), "Server 127.0.0.1 odmítl spojení.");
    }
}

}  // namespace
}  // namespace vrbolan
