// The partial file's owner against a disk that keeps only what was flushed:
// after a power cut at any moment the next run ends with the server's file,
// byte for byte; and what it refuses: a second run on the same file, a fifo
// in place of the file or its record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/errors.h"
#include "platform/text/utf.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"
#include "transfer/disk/partial_file.h"
#include "transfer/disk/record_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vrbolan {
namespace {

using testing::RandomContent;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;

constexpr std::size_t kSize = 4 << 20;

// What happens to the disk, in the order the owner does it.
enum class Step { kWrite, kFlush, kRecordWritten, kEmptied, kRunEnded };

// A disk that tells written bytes from flushed ones. At the chosen step it
// takes what a power cut would leave: the flushed bytes, zeros for the rest
// up to the file's length (file systems keep a length before its data), and
// the record as it stands. It also checks every record against the bytes
// that were flushed when it was written.
class PowerCutDisk : public PartialDisk {
  public:
    PowerCutDisk(std::filesystem::path partial, std::string truth, Step at, int nth)
        : partial_(std::move(partial)), truth_(std::move(truth)), at_(at), nth_(nth) {}

    std::unique_ptr<HeldFile> Open(const std::u16string& path) override {
        return std::make_unique<File>(*this, PartialDisk::System().Open(path));
    }
    void SaveRecord(const std::u16string& path, const PartialRecord& record) override {
        PartialDisk::System().SaveRecord(path, record);
        std::lock_guard lock(mutex_);
        for (const ByteRange& range : record.ranges) {
            const auto first = static_cast<std::size_t>(range.first);
            const auto length = static_cast<std::size_t>(range.last - range.first + 1);
            if (durable_.size() < first + length ||
                durable_.compare(first, length, truth_, first, length) != 0) {
                ++unflushedClaims_;
            }
        }
        StepLocked(Step::kRecordWritten);
    }
    void ForgetRecord(const std::u16string& path) override {
        PartialDisk::System().ForgetRecord(path);
    }
    void RunEnded() {
        std::lock_guard lock(mutex_);
        StepLocked(Step::kRunEnded);
    }

    bool Cut() const { return cut_.has_value(); }
    // Every byte written so far was flushed.
    bool AllFlushed() {
        std::lock_guard lock(mutex_);
        return durable_ == written_;
    }
    int UnflushedClaims() const { return unflushedClaims_; }
    // Puts the partial file and its record as the cut left them.
    void Restore() const {
        std::ofstream(partial_, std::ios::binary | std::ios::trunc) << cut_->file;
        const auto record = std::filesystem::path(partial_.string() + ".rec");
        std::filesystem::remove(record);
        if (cut_->record) {
            std::ofstream(record, std::ios::binary) << *cut_->record;
        }
    }

  private:
    struct Image {
        std::string file;
        std::optional<std::string> record;
    };

    class File : public HeldFile {
      public:
        File(PowerCutDisk& disk, std::unique_ptr<HeldFile> real)
            : disk_(disk), real_(std::move(real)) {}
        void WriteAt(std::int64_t offset, const char* data, std::size_t size) override {
            real_->WriteAt(offset, data, size);
            std::lock_guard lock(disk_.mutex_);
            std::string& written = disk_.written_;
            const auto at = static_cast<std::size_t>(offset);
            written.resize(std::max(written.size(), at + size), '\0');
            written.replace(at, size, data, size);
            disk_.StepLocked(Step::kWrite);
        }
        void Flush() override {
            // Only what was written before the flush began is sure to be kept.
            std::string before;
            {
                std::lock_guard lock(disk_.mutex_);
                before = disk_.written_;
            }
            real_->Flush();
            std::lock_guard lock(disk_.mutex_);
            disk_.durable_ = std::move(before);
            disk_.StepLocked(Step::kFlush);
        }
        // Makes nothing sure: a power cut may still lose those bytes.
        void StartWriteBack() override { real_->StartWriteBack(); }
        void TruncateTo(std::int64_t length) override {
            real_->TruncateTo(length);
            std::lock_guard lock(disk_.mutex_);
            const auto kept = static_cast<std::size_t>(length);
            disk_.written_.resize(kept, '\0');
            disk_.durable_.resize(std::min(disk_.durable_.size(), kept));
            disk_.StepLocked(Step::kEmptied);
        }
        void AllowHoles() override { real_->AllowHoles(); }

      private:
        PowerCutDisk& disk_;
        std::unique_ptr<HeldFile> real_;
    };

    void StepLocked(Step step) {
        if (cut_ || step != at_ || ++seen_ < nth_) {
            return;
        }
        Image image;
        image.file = durable_;
        std::error_code error;
        const auto length = std::filesystem::file_size(partial_, error);
        if (!error && length > image.file.size()) {
            image.file.resize(length, '\0');
        }
        const auto record = std::filesystem::path(partial_.string() + ".rec");
        if (std::filesystem::exists(record)) {
            image.record = ReadWholeFile(record);
        }
        cut_ = std::move(image);
    }

    const std::filesystem::path partial_;
    const std::string truth_;
    const Step at_;
    const int nth_;
    std::mutex mutex_;
    std::string written_;  // what the file holds now, flushed or not
    std::string durable_;  // what was flushed
    int seen_ = 0;
    int unflushedClaims_ = 0;
    std::optional<Image> cut_;
};

// About 1.3 MB/s per connection, so that several connections pay and every
// run takes a few seconds.
testing::Answer Paced(const testing::Answer& whole) {
    return testing::Paced(whole, 32 * 1024, 25);
}

TEST(PowerCut, TheNextRunEndsWithTheServersFile) {
    const std::string content = RandomContent(kSize, 71);
    const std::string older = RandomContent(kSize, 72);
    struct Case {
        const char* name;
        int connections;
        Step at;
        int nth;
        // Bytes of an older version in the partial file first, with their
        // record; a whole one without it, so that its last bytes are
        // compared with the server's and it is fetched anew.
        std::size_t older;
    };
    const Case cases[] = {
        {"before the first flush", 1, Step::kWrite, 20, 0},
        {"between a flush and its record", 1, Step::kFlush, 2, 0},
        {"right after a record", 1, Step::kRecordWritten, 2, 0},
        {"while several connections write", 8, Step::kWrite, 60, 0},
        {"after a record of several connections", 8, Step::kRecordWritten, 3, 0},
        {"while the file starts again from byte 0", 1, Step::kEmptied, 1, 1 << 20},
        {"soon after the file started again", 1, Step::kWrite, 10, 1 << 20},
        {"after the last byte, before the final name", 8, Step::kRunEnded, 1, 0},
        {"after a whole older version was fetched anew", 8, Step::kRunEnded, 1, kSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto partial = dir.Fs() / "app.exe.temp";
        const ServedFile file{.content = content, .etag = "\"v2\""};
        TestServer server([&](const TestRequest& r) { return Paced(file.Respond(r)); });
        if (c.older > 0) {
            std::ofstream(partial, std::ios::binary) << older.substr(0, c.older);
        }
        if (c.older > 0 && c.older < kSize) {
            SaveRecord(dir.Text() + u"/app.exe.temp",
                       {Utf16ToUtf8(server.Url("/app.exe")),
                        kSize,
                        "\"v1\"",
                        {{0, static_cast<std::int64_t>(c.older) - 1}}});
        }
        PowerCutDisk disk(partial, content, c.at, c.nth);
        {
            testing::TransferRig rig(dir.Text());
            rig.transfer.SetDisk(disk);
            rig.transfer.SetMaxConnections(c.connections);
            rig.Run(server.Url("/app.exe"));
            ASSERT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
                << Utf16ToUtf8(rig.session.OutcomeReason.Get());
            // Its record promises nothing beyond the last vouch, and goes
            // with the final name: the bytes themselves must be on the disk.
            EXPECT_TRUE(disk.AllFlushed()) << "a whole file with bytes only in the cache";
            disk.RunEnded();
        }
        EXPECT_EQ(disk.UnflushedClaims(), 0) << "a record vouched for bytes not on the disk";
        ASSERT_TRUE(disk.Cut()) << "the cut came";
        disk.Restore();
        testing::TransferRig again(dir.Text());
        again.Run(server.Url("/app.exe"));
        // A file that was whole is offered as already downloaded (and kept).
        const TransferOutcome outcome = again.session.Outcome.load();
        EXPECT_TRUE(outcome == TransferOutcome::kComplete ||
                    (c.at == Step::kRunEnded && outcome == TransferOutcome::kKeptComplete))
            << Utf16ToUtf8(again.session.OutcomeReason.Get());
        EXPECT_TRUE(ReadWholeFile(partial) == content) << "the server's file, byte for byte";
    }
}

// A user who starts the same download twice: the second run is refused at
// once with the reason, and touches neither the file nor its record.
TEST(PartialFileOwner, ASecondRunOnTheSameFileIsRefusedAndTouchesNothing) {
    ScratchDir dir;
    const std::u16string path = dir.Text() + u"/app.exe.temp";
    const std::string before = RandomContent(5000, 73);
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << before;
    const PartialRecord record{"http://h/app.exe", 9000, "\"v1\"", {{0, 4999}}};
    SaveRecord(path, record);
    PartialFile first(path, PartialDisk::System());
    try {
        PartialFile second(path, PartialDisk::System());
        ADD_FAILURE() << "a second owner";
    } catch (const FileHeldError& error) {
        EXPECT_STREQ(error.what(), "Tento soubor už stahuje jiné spuštění programu.");
    }
    const ServedFile file{.content = RandomContent(9000, 74), .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return file.Respond(r); });
    testing::TransferRig rig(dir.Text());
    rig.Run(server.Url("/app.exe"));
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kFailed);
    EXPECT_EQ(Utf16ToUtf8(rig.session.OutcomeReason.Get()),
              "Tento soubor už stahuje jiné spuštění programu.");
    EXPECT_TRUE(ReadWholeFile(dir.Fs() / "app.exe.temp") == before);
    EXPECT_EQ(LoadRecord(path).record, record);
    EXPECT_TRUE(server.Requests().empty()) << "refused before asking the server";
}

// A finished run gives its file the final name only while no other run
// holds it: a run that took the file over meanwhile keeps it.
TEST(PartialFileOwner, AFileAnotherRunHoldsIsNotRenamed) {
    ScratchDir dir;
    const std::u16string path = dir.Text() + u"/app.exe.temp";
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << "bytes";
    {
        PartialFile other(path, PartialDisk::System());
        EXPECT_THROW(PartialFile::RenameToFinal(path, dir.Text() + u"/app.exe"), FileError);
        EXPECT_TRUE(std::filesystem::exists(dir.Fs() / "app.exe.temp"));
        EXPECT_FALSE(std::filesystem::exists(dir.Fs() / "app.exe"));
    }
    PartialFile::RenameToFinal(path, dir.Text() + u"/app.exe");
    EXPECT_EQ(ReadWholeFile(dir.Fs() / "app.exe"), "bytes");
}

// Until the run knows the version its bytes belong to, nothing replaces the
// record that stands: a crash then leaves the old record, whole.
TEST(PartialFileOwner, NoRecordIsWrittenBeforeTheVersionIsKnown) {
    ScratchDir dir;
    const std::u16string path = dir.Text() + u"/app.exe.temp";
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << std::string(3000, 'a');
    const PartialRecord record{"http://h/app.exe", 9000, "\"v1\"", {{0, 2999}}};
    SaveRecord(path, record);
    PartialFile file(path, PartialDisk::System());
    file.TrackParts([] { return std::vector<ByteRange>{{0, 2999}}; });
    file.Vouch();
    file.StartVouching();
    file.StopVouching();
    EXPECT_EQ(LoadRecord(path).record, record);
    file.SetVersion("http://h/app.exe", 9000, "\"v1\"");
    file.TrackParts([] { return std::vector<ByteRange>{{0, 3999}}; });
    file.Vouch();
    EXPECT_EQ(LoadRecord(path).record.ranges, (std::vector<ByteRange>{{0, 3999}}));
}

#ifndef _WIN32
// A fifo where the partial file or its record should be would keep the
// worker waiting in an open that never returns; the run ends instead.
TEST(PartialFileOwner, AFifoInPlaceOfTheFileOrItsRecordEndsTheRun) {
    const ServedFile file{.content = RandomContent(9000, 75), .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return file.Respond(r); });
    for (const char* name : {"app.exe.temp", "app.exe.temp.rec", "app.exe.temp.rec-new"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        if (std::string(name) != "app.exe.temp") {
            std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << std::string(10, 'a');
        }
        ASSERT_EQ(::mkfifo((dir.Fs() / name).c_str(), 0600), 0);
        testing::TransferRig rig(dir.Text(), false);
        rig.Run(server.Url("/app.exe"));
        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kFailed);
        EXPECT_FALSE(rig.session.OutcomeReason.Get().empty());
    }
}
#endif

}  // namespace
}  // namespace vrbolan
