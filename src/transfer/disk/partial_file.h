#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "transfer/disk/record_file.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan {

// The partial file as the disk holds it. Writes may sit in the system's
// cache until Flush; after a power cut only flushed bytes are sure to be
// there (the file's length may well be, with zeros in place of the rest).
class HeldFile {
  public:
    virtual ~HeldFile() = default;
    virtual void WriteAt(std::int64_t offset, const char* data, std::size_t size) = 0;
    virtual void Flush() = 0;
    // Starts writing to the disk without waiting: keeps no promise.
    virtual void StartWriteBack() = 0;
    virtual void TruncateTo(std::int64_t length) = 0;
    virtual void AllowHoles() = 0;
};

// What the partial file's owner asks of the disk. Tests give one that models
// what a power cut keeps.
class PartialDisk {
  public:
    virtual ~PartialDisk() = default;
    // Opens the regular file at `path` (created when missing, never
    // truncated here) and holds it for this run alone: FileHeldError when
    // another run holds it, FileError when it cannot be opened.
    virtual std::unique_ptr<HeldFile> Open(const std::u16string& path) = 0;
    // The record beside the file, written whole and put in place in one step.
    virtual void SaveRecord(const std::u16string& path, const PartialRecord& record) = 0;
    virtual void ForgetRecord(const std::u16string& path) = 0;

    static PartialDisk& System();
};

// The one owner of a download's partial file and its record for one run:
// nothing else writes, flushes, empties or truncates them. The record always
// says what it vouches for, and vouches only for bytes that were flushed to
// the disk before it was written, so that after a crash or a power cut the
// next run continues only bytes that are really there. Flushing happens on
// a thread of its own, about once a second; the connections never wait for
// the disk.
class PartialFile {
  public:
    // Opens and holds the file (see PartialDisk::Open).
    PartialFile(std::u16string path, PartialDisk& disk);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::u16string& Path() const { return path_; }

    // Any thread; bytes written are not vouched for until a Vouch after them.
    void WriteAt(std::int64_t offset, const char* data, std::size_t size);
    // The file may get holes: parts written far ahead of the rest.
    void AllowHoles();
    // Cuts off bytes no record vouches for, before anything is written.
    void TruncateTo(std::int64_t length);

    // The version the file's bytes belong to, from now on: the address they
    // are asked from, the whole size (-1 unknown) and the validator. Until
    // it is set the record is not written. True when it differs from the
    // version set before.
    bool SetVersion(std::string url, std::int64_t size, std::optional<std::string> validator);

    // Where the bytes on disk are, as the caller counts them; asked at every
    // vouch.
    void TrackParts(std::function<std::vector<ByteRange>()> onDisk);
    // Flushes the file, then writes the record of the parts on disk before
    // the flush. FileError when either fails.
    void Vouch();
    // Vouches about once a second on a thread of its own until StopVouching,
    // which vouches a last time when `lastVouch` says so.
    void StartVouching();
    void StopVouching(bool lastVouch = true);
    // Flushes the file without a record: a whole file, before it gets its
    // final name (after which no record tells a next run what to fetch
    // again). FileError when it fails.
    void Flush();

    // Starts the file again for another version: first a record that
    // vouches for nothing (so that a crash in between leaves nothing to
    // continue), then the file emptied; `restart` runs while no vouch can
    // come between (the caller's count of parts starts again there).
    void Empty(const std::function<void()>& restart = {});

    // Gives a complete partial file its final name (which must not exist
    // yet; FileError otherwise), and only then lets its record go. Called
    // after the run has let the file go.
    static void RenameToFinal(const std::u16string& partialPath, const std::u16string& finalPath);
    // Removes a partial file and its record (the user chose to download a
    // whole file again).
    static void Remove(const std::u16string& partialPath);

  private:
    struct Version {
        std::string url;
        std::int64_t size = -1;
        std::optional<std::string> validator;
        bool operator==(const Version&) const = default;
    };

    void VouchHolding();

    std::u16string path_;
    PartialDisk& disk_;
    std::unique_ptr<HeldFile> file_;
    std::mutex vouchMutex_;  // one vouch at a time, none while the file is emptied
    std::optional<Version> version_;
    std::function<std::vector<ByteRange>()> onDisk_;
    std::optional<PartialRecord> saved_;  // the record on disk, as far as this run wrote it
    std::mutex threadMutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread voucher_;
};

}  // namespace vrbolan
