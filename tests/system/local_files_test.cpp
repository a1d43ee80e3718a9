// Paths and sizes against the real file system of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/os/file_stream.h"
#include "session/download_session.h"
#include "support/record_print.h"
#include "support/scratch_dir.h"
#include "transfer/disk/file_names.h"
#include "transfer/disk/record_file.h"
#include "transfer/rules/partial_record.h"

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

// What a run finds beside a partial file: nothing, a record it may trust,
// something it must not trust (a stray or foreign file), or a record it
// cannot read just now, which must not cost the partial file.
TEST(PartialRecordFile, IsKeptReadBackReplacedAndForgotten) {
    ScratchDir dir;
    const std::u16string partial = dir.Text() + u"\\app.exe.temp";
    const auto recordFile = dir.Fs() / "app.exe.temp.rec";
    using State = StoredRecord::State;
    EXPECT_EQ(LoadRecord(partial).state, State::kNone);

    const PartialRecord first{"http://h/app.exe", 5000, "\"v1\"", {}};
    const PartialRecord second{"http://h/app.exe", 7000, std::nullopt, {{0, 99}}};
    for (const PartialRecord& record : {first, second}) {
        SaveRecord(partial, record);
        const StoredRecord loaded = LoadRecord(partial);
        EXPECT_EQ(loaded.state, State::kUsable);
        EXPECT_EQ(loaded.record, record);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Fs()),
                            std::filesystem::directory_iterator()),
              1)
        << "the record alone, no file of its replacement left over";

    for (const std::string& stored : {std::string(), std::string("Vrbolan partial file 1\nurl h"),
                                      std::string(100 * 1024, 'x')}) {
        std::ofstream(recordFile, std::ios::binary) << stored;
        EXPECT_EQ(LoadRecord(partial).state, State::kUnusable) << stored.substr(0, 20);
    }
    std::ofstream(dir.Fs() / "app.exe.temp.validator") << "\"old\"";  // an older build's
    std::ofstream(dir.Fs() / "app.exe.temp.rec-new") << "cut short by a crash";
    ForgetRecord(partial);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Fs()),
                            std::filesystem::directory_iterator()),
              0)
        << "neither the record nor what a crash or an older build left beside it";
    ForgetRecord(partial);  // nothing to forget: nothing happens
    EXPECT_EQ(LoadRecord(partial).state, State::kNone);

    std::filesystem::create_directory(recordFile);  // there, but unreadable
    EXPECT_THROW(LoadRecord(partial), FileError);
}

// A record's name never makes a download fail that would work without it:
// at the longest name a folder entry may have, the record gets a shorter
// name of its own, one per partial file.
TEST(PartialRecordFile, FitsBesideAPartialFileOfTheLongestName) {
    ScratchDir dir;
    const std::u16string base = dir.Text() + u"\\";
    struct Case {
        const char* name;
        std::u16string partialName;
    };
    const Case cases[] = {
        {"ASCII at the limit", std::u16string(250, u'a') + u".temp"},
        {"ASCII one below the limit", std::u16string(249, u'b') + u".temp"},
        {"two-byte letters at the limit", std::u16string(125, u'ž') + u".temp"},
        {"a name that fits with room to spare", u"app.exe.temp"},
    };
    std::vector<std::u16string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string partial = base + c.partialName;
        const std::u16string record = RecordPath(partial);
        EXPECT_EQ(record.substr(0, base.size()), base) << "beside the partial file";
        EXPECT_EQ(record.find_first_of(u"\\/", base.size()), std::u16string::npos);
        const PartialRecord written{"http://h/x", 10, "\"t\"", {}};
        ASSERT_NO_THROW(SaveRecord(partial, written));
        EXPECT_EQ(LoadRecord(partial).record, written);
        seen.push_back(record);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "one record per partial file";
}

// A full disk ends a download with the reason in the program's own words,
// whichever way the bytes are written.
TEST(FileStreamWrites, AFullDiskSaysSo) {
#ifdef _WIN32
    const std::u16string full = u"Z:\\dev\\full";
#else
    const std::u16string full = u"/dev/full";
#endif
    FileStream file(full, FileStream::Mode::kOpenExisting);
    const std::string bytes(64 * 1024, 'x');
    for (const bool atOffset : {false, true}) {
        SCOPED_TRACE(atOffset ? "WriteAt" : "Write");
        try {
            if (atOffset) {
                file.WriteAt(0, bytes.data(), bytes.size());
            } else {
                file.Write(bytes.data(), bytes.size());
            }
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find("na disku došlo místo"), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace vrbolan
