#pragma once

#include <gtest/gtest.h>

#include "support/record_print.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan::testing {

// The record a whole file keeps until its rename: its version's address,
// size and validator, and parts within the file, sorted and apart. Which
// parts depends on the flushes that came before the run ended (the last
// one is not waited for), so only that they claim nothing beyond the file
// is sure.
inline ::testing::AssertionResult NamesTheVersion(const PartialRecord& got,
                                                  const PartialRecord& version) {
    if (got.url != version.url || got.size != version.size || got.validator != version.validator) {
        return ::testing::AssertionFailure() << "another version:\n" << FormatRecord(got);
    }
    std::int64_t after = 0;
    for (const ByteRange& range : got.ranges) {
        if (range.first < after || range.last < range.first || range.last >= version.size) {
            return ::testing::AssertionFailure() << "parts beyond the file:\n" << FormatRecord(got);
        }
        after = range.last + 1;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vrbolan::testing
