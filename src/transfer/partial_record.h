#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrbolan {

// Bytes first..last of the server's file (both included).
struct ByteRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool operator==(const ByteRange&) const = default;
};

// What a partial file holds, kept beside it so that any later run can tell,
// without guessing, whether its bytes belong to the file it is asked for.
// The format is described in docs/partial-record.md.
struct PartialRecord {
    std::string url;                       // the address the bytes were asked from
    std::int64_t size = -1;                // the whole file's size; -1 while unknown
    std::optional<std::string> validator;  // as If-Range takes it; nothing: the server gave none
    // The parts of the file whose bytes were on the disk (flushed) before the
    // record was written; nothing else of the partial file counts.
    std::vector<ByteRange> ranges;
    // False for an older build's record without a list: it says the partial
    // file is one plain beginning, as long as the file is.
    bool listed = true;

    bool operator==(const PartialRecord&) const = default;

    // How many bytes from the start of a partial file of `fileSize` bytes
    // the record vouches for.
    std::int64_t HeldPrefix(std::int64_t fileSize) const;
    // The parts of a partial file of `fileSize` bytes the record vouches for.
    std::vector<ByteRange> HeldRanges(std::int64_t fileSize) const;
};

std::string FormatRecord(const PartialRecord& record);
// Nothing unless `text` is a whole record of a format this build knows.
std::optional<PartialRecord> ParseRecord(std::string_view text);

// The record's file beside the partial file. Its name fits wherever the
// partial file's name fits: at the limit of a name's length it is made
// shorter and unique by a hash of the partial file's name.
std::u16string RecordPath(const std::u16string& partialPath);

struct StoredRecord {
    enum class State {
        kNone,      // no record: a partial file from an older build, or copied in
        kUsable,    // `record` says what the partial file holds
        kUnusable,  // something is there, but not a record this build can read
    };
    State state = State::kNone;
    PartialRecord record;
};

// FileError when a record is there but cannot be read just now (another
// program holds it): the partial file must then stay as it is.
StoredRecord LoadRecord(const std::u16string& partialPath);
// Writes a new record and puts it in place of the old one in one step, so a
// crash at any moment leaves either. FileError when it cannot.
void SaveRecord(const std::u16string& partialPath, const PartialRecord& record);
// Removes the record (and the version file of older builds). FileError when
// the record is there and stays.
void ForgetRecord(const std::u16string& partialPath);

}  // namespace vrbolan
