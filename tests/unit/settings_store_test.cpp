// The settings in the registry: loading with defaults, the first run, the
// writes, values of unexpected types, and a key that cannot be opened.
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/memory_registry.h"

namespace vrbolan {
namespace {

using testing::MemoryRegistry;

constexpr char16_t kDocuments[] = u"C:\\Users\\Eva\\Documents";

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::byte>(v));
    }
    return bytes;
}

class Settings : public ::testing::Test {
  protected:
    std::optional<std::u16string> Stored(const std::u16string& name) const {
        return registry.Text(kSettingsKey, name);
    }

    MemoryRegistry registry;
    DownloadSession session;
    SettingsStore store{session, registry, [] { return std::u16string(kDocuments); }};
};

TEST_F(Settings, LoadingFillsWhatIsMissingWithItsDefaultAndWritesItBack) {
    struct Case {
        const char* what;
        std::map<std::u16string, std::u16string> before;
        // Expected:
        std::u16string folder, action, tool;
        bool firstRun;
        int writes;
    };
    const Case cases[] = {
        {"no key at all", {}, kDocuments, u"0", u"1", true, 3},
        {"all three there, kept as they are",
         {{u"DownloadDir", u"D:\\Stahování"}, {u"DefaultAction", u"2"}, {u"InstallTool", u" 1"}},
         u"D:\\Stahování",
         u"2",
         u" 1",
         false,
         0},
        {"only the folder missing",
         {{u"DefaultAction", u"1"}, {u"InstallTool", u"0"}},
         kDocuments,
         u"1",
         u"0",
         true,
         1},
        {"an empty folder is a folder: no default, not a first run",
         {{u"DownloadDir", u""}},
         u"",
         u"0",
         u"1",
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryRegistry r;
        for (const auto& [name, text] : c.before) {
            r.SetText(kSettingsKey, name, text);
        }
        DownloadSession s;
        s.FirstRun = true;  // loading decides afresh
        SettingsStore(s, r, [] { return std::u16string(kDocuments); }).LoadSettings();
        EXPECT_EQ(s.DownloadDirSetting.Get(), c.folder);
        EXPECT_EQ(s.DefaultActionSetting, c.action);
        EXPECT_EQ(s.InstallToolSetting, c.tool);
        EXPECT_EQ(s.FirstRun, c.firstRun);
        EXPECT_EQ(r.writes, c.writes);
        EXPECT_EQ(r.Text(kSettingsKey, u"DownloadDir"), c.folder);
        EXPECT_EQ(r.Text(kSettingsKey, u"DefaultAction"), c.action);
        EXPECT_EQ(r.Text(kSettingsKey, u"InstallTool"), c.tool);
        EXPECT_EQ(r.openKeys, 0) << "the key is closed after loading";
    }
}

TEST_F(Settings, ValuesAreReadAsTextUpToTheFirstNullWhateverTheirStringType) {
    struct Case {
        const char* what;
        RegistryValue value;
        std::u16string text;
    };
    const Case cases[] = {
        {"expandable, not expanded",
         {RegistryType::kExpandString, Bytes({'%', 0, 'A', 0, '%', 0})},
         u"%A%"},
        {"stops at the first null",
         {RegistryType::kString, Bytes({'D', 0, 0, 0, 'X', 0, 0, 0})},
         u"D"},
        {"no terminating null", {RegistryType::kString, Bytes({'D', 0, 0x0D, 0x01})}, u"D\u010D"},
        {"empty data of another type", {RegistryType::kOther, {}}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegistryText(u"DownloadDir", c.value), c.text);
    }
}

TEST_F(Settings, AValueOfAnotherTypeStopsLoadingWithAnErrorThatNamesIt) {
    registry.SetText(kSettingsKey, u"DownloadDir", u"D:\\");
    registry.SetRaw(kSettingsKey, u"DefaultAction", {RegistryType::kOther, Bytes({1, 0, 0, 0})});
    try {
        store.LoadSettings();
        FAIL() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_NE(std::string(error.what()).find("DefaultAction"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(session.DownloadDirSetting.Get(), u"D:\\") << "what came before is loaded";
    EXPECT_FALSE(Stored(u"InstallTool")) << "what comes after is neither read nor defaulted";
    EXPECT_EQ(registry.openKeys, 0) << "the key is closed when the error passes";
}

TEST_F(Settings, WritesStoreOneValueEachAndTheFolderAlsoTheSaveAction) {
    store.LoadSettings();
    store.WriteDefaultAction(u"1");
    store.WriteInstallTool(u"0");
    EXPECT_EQ(Stored(u"DefaultAction"), u"1");
    EXPECT_EQ(Stored(u"InstallTool"), u"0");
    EXPECT_EQ(session.InstallToolSetting, u"1") << "writes change the registry only";

    store.StoreDownloadDir(u"E:\\");
    EXPECT_EQ(GetDownloadDir(session), u"E:\\") << "no separator added or removed";
    EXPECT_EQ(Stored(u"DownloadDir"), u"E:\\");
    EXPECT_EQ(Stored(u"DefaultAction"), u"1");
    EXPECT_EQ(session.DefaultActionSetting, u"0") << "the loaded copy stays";
    EXPECT_EQ(registry.openKeys, 0);
}

TEST_F(Settings, AKeyThatCannotBeOpenedLeavesEverythingEmptyAndReportsNothing) {
    registry.refuseOpen = true;
    store.LoadSettings();
    store.WriteDefaultAction(u"1");
    store.StoreDownloadDir(u"E:\\");
    EXPECT_EQ(session.DefaultActionSetting, u"");
    EXPECT_EQ(session.InstallToolSetting, u"");
    EXPECT_FALSE(session.FirstRun);
    EXPECT_EQ(GetDownloadDir(session), u"E:\\") << "the folder still applies to this run";
}

TEST_F(Settings, ARefusedWriteIsAnErrorThatNamesTheValueAndKeepsWhatWasWrittenBefore) {
    registry.refusedWrites = {u"DefaultAction"};
    EXPECT_THROW(store.StoreDownloadDir(u"E:\\"), RegistryError);
    EXPECT_EQ(Stored(u"DownloadDir"), u"E:\\");
    EXPECT_EQ(registry.openKeys, 0);
}

TEST(MyDocumentsPath, FallsBackToTheProgramsOwnFolderNeverTheCurrentOne) {
    EXPECT_EQ(MyDocumentsPath(u"C:\\Users\\Eva\\Documents", u"C:\\x\\setup_1.exe"),
              u"C:\\Users\\Eva\\Documents");
    EXPECT_EQ(MyDocumentsPath(u"", u"C:\\Users\\Eva\\Downloads\\setup_1.exe"),
              u"C:\\Users\\Eva\\Downloads");
    EXPECT_EQ(MyDocumentsPath(u"", u"C:\\setup_1.exe"), u"C:\\");
}

}  // namespace
}  // namespace vrbolan
