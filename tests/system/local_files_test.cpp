// Paths and sizes against the real file system of the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "session/download_session.h"
#include "support/scratch_dir.h"
#include "transfer/file_names.h"
#include "transfer/partial_validator.h"

namespace vrbolan {
namespace {

using testing::ScratchDir;

TEST(LocalFileSize, ReportsFilesFoldersAndNothing) {
    ScratchDir dir;
    dir.MakeFile(u"empty.bin", 0);
    dir.MakeFile(u"small.bin", 1000);
    dir.MakeFile(u"big.bin", 3221225472);  // 3 GiB, beyond 32 bits
    std::filesystem::create_directory(dir.Fs() / "folder");

    const std::u16string base =
        dir.Text() + static_cast<char16_t>(std::filesystem::path::preferred_separator);
    EXPECT_EQ(LocalFileSize(base + u"empty.bin"), 0);
    EXPECT_EQ(LocalFileSize(base + u"small.bin"), 1000);
    EXPECT_EQ(LocalFileSize(base + u"big.bin"), 3221225472);
    EXPECT_EQ(LocalFileSize(base + u"folder"), 0);
    EXPECT_EQ(LocalFileSize(base + u"missing.bin"), -1);
    EXPECT_EQ(LocalFileSize(u""), -1);
}

TEST(LocalFileSize, ResolvesRelativePathsAgainstTheCurrentFolder) {
    ScratchDir dir;
    dir.MakeFile(u"here.bin", 77);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Fs());
    const auto size = LocalFileSize(u"here.bin");
    std::filesystem::current_path(previous);
    EXPECT_EQ(size, 77);
}

// The whole way from a hostile address to a file on disk: the partial file
// lands in the download folder, and nothing appears beside it.
TEST(DownloadPaths, HostileNamesLandInsideTheDownloadFolder) {
    ScratchDir root;
    const auto downloads = root.Fs() / "downloads";
    std::filesystem::create_directory(downloads);
    DownloadSession session;
    session.DownloadDirSetting.Set(downloads.u16string());

    for (const char16_t* url : {u"http://h/..\\..\\evil.exe", u"http://h/..", u"http://h/a:b"}) {
        const std::u16string partial = DownloadDirPath(session) + FileNameFromURL(url, true);
        std::ofstream(downloads / std::filesystem::path(FileNameFromURL(url, true)),
                      std::ios::binary)
            << "x";
        EXPECT_EQ(LocalFileSize(partial), 1);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.Fs()),
                            std::filesystem::directory_iterator()),
              1)
        << "only the download folder itself";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads),
                            std::filesystem::directory_iterator()),
              3);
}

// What a run finds beside a partial file: nothing, a validator it may send
// back, or something it must not trust (a write cut short, a stray file).
TEST(PartialValidator, IsKeptReadBackAndForgotten) {
    ScratchDir dir;
    const std::u16string partial = dir.Text() + u"\\app.exe.temp";
    using State = StoredValidator::State;
    EXPECT_EQ(LoadValidator(partial).state, State::kNone);

    for (const char* validator : {"\"abc\"", "Sun, 01 Jun 2025 08:00:00 GMT"}) {
        SaveValidator(partial, validator);
        const StoredValidator loaded = LoadValidator(partial);
        EXPECT_EQ(loaded.state, State::kUsable);
        EXPECT_EQ(loaded.value, validator);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Fs() / "app.exe.temp.validator"));

    for (const std::string& stored : {std::string(), std::string("\"cut sh"),
                                      std::string(2000, 'x'), std::string("W/\"weak\"")}) {
        std::ofstream(dir.Fs() / "app.exe.temp.validator", std::ios::binary) << stored;
        EXPECT_EQ(LoadValidator(partial).state, State::kUnusable) << stored.substr(0, 20);
    }
    ForgetValidator(partial);
    EXPECT_FALSE(std::filesystem::exists(dir.Fs() / "app.exe.temp.validator"));
    ForgetValidator(partial);  // nothing to forget: nothing happens
    EXPECT_EQ(LoadValidator(partial).state, State::kNone);
}

}  // namespace
}  // namespace vrbolan
