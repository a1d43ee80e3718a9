#include "transfer/disk/partial_file.h"

#include "platform/errors.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"
#include "transfer/disk/record_file.h"

namespace vrbolan {
namespace {

constexpr auto kVouchEvery = std::chrono::seconds(1);
// Between vouches the system is asked to start writing what arrived, so
// that a flush (the last one too) finds little left: data that arrives
// faster than the disk writes it would otherwise wait for the next flush.
constexpr auto kWriteBackEvery = std::chrono::milliseconds(100);

class SystemFile : public HeldFile {
  public:
    explicit SystemFile(const std::u16string& path)
        : stream_(path, FileStream::Mode::kOpenOrCreate) {
        if (!stream_.IsRegular()) {
            throw FileError(0, "Rozpracovaný soubor není obyčejný soubor.");
        }
        stream_.HoldForThisRun();
    }
    void WriteAt(std::int64_t offset, const char* data, std::size_t size) override {
        stream_.WriteAt(offset, data, size);
    }
    void Flush() override { stream_.Flush(); }
    void StartWriteBack() override { stream_.StartWriteBack(); }
    void TruncateTo(std::int64_t length) override { stream_.TruncateTo(length); }
    void AllowHoles() override { stream_.AllowHoles(); }

  private:
    FileStream stream_;
};

class SystemDisk : public PartialDisk {
  public:
    std::unique_ptr<HeldFile> Open(const std::u16string& path) override {
        return std::make_unique<SystemFile>(path);
    }
    void SaveRecord(const std::u16string& path, const PartialRecord& record) override {
        vrbolan::SaveRecord(path, record);
    }
    void ForgetRecord(const std::u16string& path) override { vrbolan::ForgetRecord(path); }
};

}  // namespace

PartialDisk& PartialDisk::System() {
    static SystemDisk disk;
    return disk;
}

PartialFile::PartialFile(std::u16string path, PartialDisk& disk)
    : path_(std::move(path)), disk_(disk), file_(disk_.Open(path_)) {}

PartialFile::~PartialFile() {
    StopVouching();
}

void PartialFile::WriteAt(std::int64_t offset, const char* data, std::size_t size) {
    file_->WriteAt(offset, data, size);
}

void PartialFile::AllowHoles() {
    file_->AllowHoles();
}

void PartialFile::TruncateTo(std::int64_t length) {
    std::lock_guard lock(vouchMutex_);
    file_->TruncateTo(length);
}

bool PartialFile::SetVersion(std::string url, std::int64_t size,
                             std::optional<std::string> validator) {
    std::lock_guard lock(vouchMutex_);
    Version wanted{std::move(url), size, std::move(validator)};
    if (version_ == wanted) {
        return false;
    }
    version_ = std::move(wanted);
    return true;
}

void PartialFile::TrackParts(std::function<std::vector<ByteRange>()> onDisk) {
    std::lock_guard lock(vouchMutex_);
    onDisk_ = std::move(onDisk);
}

void PartialFile::Vouch() {
    std::lock_guard lock(vouchMutex_);
    VouchHolding();
}

// The parts are taken before the flush: every byte they count was written
// before it, so the flush has them on the disk when the record names them.
void PartialFile::VouchHolding() {
    if (!version_ || !onDisk_) {
        return;  // nothing to vouch for yet: the record that stands says less
    }
    PartialRecord record{version_->url, version_->size, version_->validator, onDisk_()};
    file_->Flush();
    if (record != saved_) {
        disk_.SaveRecord(path_, record);
        saved_ = std::move(record);
    }
}

void PartialFile::StartVouching() {
    std::lock_guard lock(threadMutex_);
    if (voucher_.joinable()) {
        return;
    }
    ending_ = false;
    voucher_ = std::thread([this] {
        std::unique_lock lock(threadMutex_);
        auto vouched = std::chrono::steady_clock::now();
        while (!wake_.wait_for(lock, kWriteBackEvery, [this] { return ending_; })) {
            lock.unlock();
            try {
                const auto now = std::chrono::steady_clock::now();
                if (now - vouched >= kVouchEvery) {
                    vouched = now;
                    Vouch();
                } else {
                    file_->StartWriteBack();
                }
            } catch (const std::exception&) {
                // The record keeps what it said last, which is on the disk;
                // the next turn tries again.
            }
            lock.lock();
        }
    });
}

void PartialFile::StopVouching(bool lastVouch) {
    {
        std::lock_guard lock(threadMutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (voucher_.joinable()) {
        voucher_.join();
    }
    if (!lastVouch) {
        return;
    }
    try {
        Vouch();
    } catch (const std::exception&) {
        // As above: the record that stands claims only what is on the disk.
    }
}

void PartialFile::Flush() {
    std::lock_guard lock(vouchMutex_);
    file_->Flush();
}

void PartialFile::Empty(const std::function<void()>& restart) {
    std::lock_guard lock(vouchMutex_);
    if (version_) {
        // Vouches for nothing before the bytes go, and stays until the new
        // version's first answer names it.
        PartialRecord none{version_->url, -1, std::nullopt, {}};
        disk_.SaveRecord(path_, none);
        saved_ = std::move(none);
    } else {
        disk_.ForgetRecord(path_);
        saved_.reset();
    }
    file_->TruncateTo(0);
    version_.reset();
    if (restart) {
        restart();
    }
}

void PartialFile::RenameToFinal(const std::u16string& partialPath,
                                const std::u16string& finalPath) {
    MoveHeldFileNoReplace(partialPath, finalPath);
    try {
        ForgetRecord(partialPath);
    } catch (const FileError&) {
        // The file has its name; a record left without its partial file is
        // replaced before a new one gets a byte.
    }
}

void PartialFile::Remove(const std::u16string& partialPath) {
    DeleteFileIfPresent(partialPath);
    ForgetRecord(partialPath);
}

}  // namespace vrbolan
