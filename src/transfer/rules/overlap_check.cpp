/*
 * Holds back the front of the incoming body until it equals the expected bytes, over as many Write
 * calls as that takes, then passes the rest straight on.
 */
#include "transfer/rules/overlap_check.h"

#include <algorithm>

#include "transfer/run/transfer_errors.h"

namespace vrbolan {

OverlapCheck::OverlapCheck(OutputStream& file, std::string expected, std::function<void()> onMatch)
    : file_(file),
      expected_(std::move(expected)),
      overlap_(expected_.size()),
      onMatch_(std::move(onMatch)) {}

void OverlapCheck::Write(const char* data, std::size_t size) {
    if (matched_ < expected_.size()) {
        const std::size_t take = std::min(size, expected_.size() - matched_);
        if (!std::equal(data, data + take,
                        expected_.begin() + static_cast<std::ptrdiff_t>(matched_))) {
            throw FileChangedError();
        }
        matched_ += take;
        data += take;
        size -= take;
        // With 4 bytes expected and writes of 3 and 5, the first call returns here; the second
        // compares 1 byte, runs onMatch_ and writes 4.
        if (matched_ < expected_.size()) {
            return;
        }
        onMatch_();
    }
    if (size > 0) {
        file_.Write(data, size);
    }
}

void OverlapCheck::Disarm() {
    // With nothing expected, Write skips both the comparison and onMatch_.
    expected_.clear();
    matched_ = 0;
    overlap_ = 0;
}

}  // namespace vrbolan
