/*
 * Shares a file's bytes out among connection ids and keeps track of what is written. done_ holds
 * the merged spans on disk, parts_ what each id has still to fetch, and reach_ how far its request
 * runs, which after a split lies beyond its part. Accept moves bytes from the front of a part into
 * done_; Release and RunOn compare reach_ with neighbouring parts to let a running request carry
 * on instead of needing a new one. Free bytes are not stored but worked out from done_ and parts_.
 */
#include "transfer/rules/range_plan.h"

#include <algorithm>

namespace vrbolan {

RangePlan::RangePlan(std::int64_t size, const std::vector<ByteRange>& onDisk) : size_(size) {
    for (const ByteRange& range : onDisk) {
        // A ByteRange includes its last byte and a Span does not, hence the + 1. A range wholly
        // past the size comes out empty or reversed, which MarkOnDisk ignores.
        MarkOnDisk(range.first, std::min(range.last + 1, End()));
    }
}

std::optional<Span> RangePlan::Assign(int id) {
    Release(id);
    const std::vector<Span> free = FreeParts();
    const auto largestFree =
        std::max_element(free.begin(), free.end(),
                         [](const Span& a, const Span& b) { return a.Length() < b.Length(); });
    if (largestFree != free.end()) {
        reach_[id] = largestFree->end;
        return parts_[id] = *largestFree;
    }
    const auto largest = std::max_element(
        parts_.begin(), parts_.end(),
        [](const auto& a, const auto& b) { return a.second.Length() < b.second.Length(); });
    // Both halves must reach kSmallestPart, so a part under 1 MiB is not shared.
    if (largest == parts_.end() || largest->second.Length() < 2 * kSmallestPart) {
        return std::nullopt;
    }
    Span& shared = largest->second;
    // Split on a piece's border where both sides keep enough, so that the
    // parts on disk stay few and round.
    const std::int64_t middle = shared.first + shared.Length() / 2;
    // A part from 0 to 5 MiB has its middle at 2.5 and is split at 2. One from 0.75 to 1.75 MiB
    // would be split at 1, leaving only 0.25 in front, so it is split at its middle, 1.25.
    std::int64_t split = middle / kPiece * kPiece;
    if (split - shared.first < kSmallestPart || shared.end - split < kSmallestPart) {
        split = middle;
    }
    const Span taken{split, shared.end};
    // The shortened connection keeps its old reach_, as its request was made for the longer part;
    // Release and RunOn depend on that.
    shared.end = split;
    reach_[id] = taken.end;
    return parts_[id] = taken;
}

void RangePlan::AssignTogether(const std::vector<int>& ids) {
    for (const int id : ids) {
        Assign(id);
    }
    // This has to wait until all parts are given. With 8 MiB free and two ids, the first gets 0 to
    // 8 with a reach of 8, then is cut to 4 by the second; here its reach becomes 4 too.
    for (const int id : ids) {
        if (const auto part = parts_.find(id); part != parts_.end()) {
            reach_[id] = part->second.end;
        }
    }
}

std::optional<Span> RangePlan::TakeOver(int id, int from) {
    const auto victim = parts_.find(from);
    if (victim == parts_.end() || victim->second.Length() <= 0 || from == id) {
        return std::nullopt;
    }
    const Span taken = victim->second;
    // The entry stays, but empty and with its reach at its own end, so neither RunOn nor Release
    // can make it grow again.
    victim->second.end = victim->second.first;
    reach_[from] = taken.first;  // its request is closed
    Release(id);
    reach_[id] = taken.end;
    return parts_[id] = taken;
}

std::optional<int> RangePlan::RunOn(int id) {
    const auto mine = parts_.find(id);
    if (mine == parts_.end() || mine->second.Length() > 0) {
        return std::nullopt;
    }
    const std::int64_t at = mine->second.end;
    for (const auto& [other, span] : parts_) {
        if (other != id && span.first == at && span.Length() > 0 && reach_[id] >= span.end) {
            const int from = other;
            // TakeOver sets the reach to the end of the part taken. If id stands at 4 with a reach
            // of 8 and takes 4 to 6, restoring 8 lets it run on past 6 later. TakeOver also erases
            // id's old entry, so `mine` must not be used after it.
            const std::int64_t reach = reach_[id];
            TakeOver(id, from);
            reach_[id] = reach;  // the same request, as far as it went
            return from;
        }
    }
    for (const Span& free : FreeParts()) {
        if (free.first == at && reach_[id] > at) {
            mine->second.end = std::min(free.end, reach_[id]);
            return kFreePart;
        }
    }
    return std::nullopt;
}

std::optional<Span> RangePlan::Remaining(int id) const {
    const auto part = parts_.find(id);
    if (part == parts_.end()) {
        return std::nullopt;
    }
    return part->second;
}

std::int64_t RangePlan::Accept(int id, std::int64_t count) {
    const auto part = parts_.find(id);
    if (part == parts_.end()) {
        return 0;
    }
    Span& span = part->second;
    // A request can deliver more than its part after a split: with 100 bytes left and a count of
    // 160, 100 are accepted.
    const std::int64_t accepted = std::clamp<std::int64_t>(count, 0, span.Length());
    // Must come before span.first moves, as it marks from the old position.
    MarkOnDisk(span.first, span.first + accepted);
    span.first += accepted;
    return accepted;
}

void RangePlan::Release(int id) {
    const auto part = parts_.find(id);
    if (part == parts_.end()) {
        return;
    }
    // Copied because erasing the entry destroys the span.
    const Span rest = part->second;
    parts_.erase(part);
    reach_.erase(id);
    if (rest.Length() <= 0) {
        return;
    }
    for (auto& [other, span] : parts_) {
        if (span.end == rest.first && reach_[other] >= rest.end) {
            span.end = rest.end;
            // Helpers refused together end in any order: what the ones
            // split from this one left free before, its request runs over too.
            for (const Span& free : FreeParts()) {
                if (free.first == span.end) {
                    // The reach is at least rest.end here, so this can only lengthen the part.
                    span.end = std::min(free.end, reach_[other]);
                }
            }
            return;
        }
    }
}

void RangePlan::Restart(int id, std::int64_t size) {
    size_ = size;
    // Other ids lose their parts as well: from now on Remaining gives nothing for them and Accept
    // returns 0.
    done_.clear();
    parts_.clear();
    reach_.clear();
    parts_[id] = Span{0, End()};
    reach_[id] = End();
}

void RangePlan::SetSize(std::int64_t size) {
    size_ = size;
    for (auto& [id, span] : parts_) {
        // The end is cut first and the start then held to it, so a part wholly past the new size
        // becomes empty, not negative.
        span.end = std::min(span.end, End());
        span.first = std::min(span.first, span.end);
    }
}

std::int64_t RangePlan::OnDisk() const {
    std::int64_t total = 0;
    for (const Span& span : done_) {
        total += span.Length();
    }
    return total;
}

std::int64_t RangePlan::Prefix() const {
    // Touching spans are merged in done_, so the first one alone shows the whole gapless
    // beginning.
    return !done_.empty() && done_.front().first == 0 ? done_.front().end : 0;
}

bool RangePlan::Complete() const {
    // An empty file of known size 0 is complete at once; an unknown size never is.
    return size_ >= 0 && Prefix() == size_;
}

std::vector<ByteRange> RangePlan::OnDiskRanges() const {
    std::vector<ByteRange> ranges;
    for (const Span& span : done_) {
        ranges.push_back({span.first, span.end - 1});
    }
    return ranges;
}

void RangePlan::MarkOnDisk(std::int64_t first, std::int64_t end) {
    if (end <= first) {
        return;
    }
    // Everything that overlaps or touches [first, end) becomes one span.
    auto from = std::lower_bound(done_.begin(), done_.end(), first,
                                 [](const Span& span, std::int64_t at) { return span.end < at; });
    auto to = from;
    while (to != done_.end() && to->first <= end) {
        first = std::min(first, to->first);
        end = std::max(end, to->end);
        ++to;
    }
    from = done_.erase(from, to);
    done_.insert(from, Span{first, end});
}

// The parts nobody holds that are not on disk.
std::vector<Span> RangePlan::FreeParts() const {
    std::vector<Span> taken = done_;
    for (const auto& [id, span] : parts_) {
        if (span.Length() > 0) {
            taken.push_back(span);
        }
    }
    std::sort(taken.begin(), taken.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });
    std::vector<Span> free;
    std::int64_t at = 0;
    // Walks the taken spans in order and collects the gaps: with 0 to 10 and 15 to 20 taken of 30
    // bytes, 10 to 15 and 20 to 30 are free.
    for (const Span& span : taken) {
        if (span.first > at) {
            free.push_back({at, span.first});
        }
        at = std::max(at, span.end);
    }
    if (at < End()) {
        free.push_back({at, End()});
    }
    return free;
}

}  // namespace vrbolan
