#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "transfer/rules/partial_record.h"

namespace vrbolan {

// Bytes first..end-1 of the file.
struct Span {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t Length() const { return end - first; }
    bool operator==(const Span&) const = default;
};

// Who fetches which part of one file over several connections, and which
// parts are on disk. Each connection writes its part from the front and may
// have the back of it taken away by a newer one; nothing is ever fetched by
// two at once. Pure bookkeeping: the callers do the fetching and hold a
// lock around it.
class RangePlan {
  public:
    // The unit a part is split in, where its half allows.
    static constexpr std::int64_t kPiece = 1 << 20;
    // No split leaves a part smaller than this: a new request for less
    // costs more than it brings.
    static constexpr std::int64_t kSmallestPart = kPiece / 2;
    static constexpr std::int64_t kUnknownEnd = INT64_MAX;

    // `size` -1: unknown, one part without end. `onDisk`: the parts already
    // there (in order, apart), as a record lists them.
    RangePlan(std::int64_t size, const std::vector<ByteRange>& onDisk);

    // A part for connection `id`, which holds none: the largest part that
    // nobody holds, else the back half of the largest part still to come of
    // a running one (which then ends where the new part begins). Nothing
    // when no part is big enough to share.
    std::optional<Span> Assign(int id);
    // Parts for connections that ask at once, one after the other as Assign
    // gives them; as none has asked yet, each one's request runs over the
    // part it is left with only, and no later one cuts it short.
    void AssignTogether(const std::vector<int>& ids);
    // Connection `id` takes over all that `from` has still to fetch; `from`
    // ends where it stands.
    std::optional<Span> TakeOver(int id, int from);
    // Connection `id` has fetched its part and its request runs on: the part
    // of the connection that begins there, and so has not begun, becomes
    // id's when id's request runs over all of it; or a free part that begins
    // there, as far as the request runs. Returns that connection, which
    // holds nothing then, or kFreePart; nothing when there is no such part.
    static constexpr int kFreePart = -1;
    std::optional<int> RunOn(int id);
    // The part connection `id` has still to fetch; nothing when it holds none.
    std::optional<Span> Remaining(int id) const;
    // `count` bytes are on disk at connection `id`'s position; returns how
    // many of them belong to its part (the rest must not be written).
    std::int64_t Accept(int id, std::int64_t count);
    // Connection `id` holds nothing any more. What it did not fetch goes back
    // to the connection whose part ends where it begins, when that one's
    // request still runs over it (a helper refused at once leaves the part
    // it was split from whole), with the free bytes that follow as far as
    // that request runs; otherwise it is free.
    void Release(int id);
    // A new file from byte 0: nothing on disk, connection `id` fetching all.
    void Restart(int id, std::int64_t size);

    std::int64_t Size() const { return size_; }
    void SetSize(std::int64_t size);
    std::int64_t OnDisk() const;
    // Bytes from the start that are on disk without a gap.
    std::int64_t Prefix() const;
    bool Complete() const;
    std::vector<ByteRange> OnDiskRanges() const;

  private:
    void MarkOnDisk(std::int64_t first, std::int64_t end);
    std::vector<Span> FreeParts() const;
    std::int64_t End() const { return size_ < 0 ? kUnknownEnd : size_; }

    std::int64_t size_;
    std::vector<Span> done_;     // in order, apart, not touching
    std::map<int, Span> parts_;  // by connection: from its position to its end
    // By connection: the end of the part it was given, as far as its request
    // on the line runs.
    std::map<int, std::int64_t> reach_;
};

}  // namespace vrbolan
