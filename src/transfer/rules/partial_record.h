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

struct StoredRecord {
    enum class State {
        kNone,      // no record: a partial file from an older build, or copied in
        kUsable,    // `record` says what the partial file holds
        kUnusable,  // something is there, but not a record this build can read
    };
    State state = State::kNone;
    PartialRecord record;
};

}  // namespace vrbolan
