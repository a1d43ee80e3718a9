#pragma once

#include <cstdint>
#include <string>

#include "platform/os/locale.h"

namespace vrbolan {

// "1,50 KB", "4,77MB": the count in the largest unit up to GB that keeps it
// at least 1, two decimals, the user's separators.
std::u16string FormatSize(std::int64_t count, const NumberSeparators& separators);

// "01 Hodin 01 Min 01 Sek" and the longer forms with days and weeks.
std::u16string FormatDuration(std::int32_t seconds);

// "hh:mm:ss" below one day, FormatDuration from one day on.
std::u16string RemainingTimeText(std::int32_t seconds);

// A whole number with the thousands separator: "1 500".
std::u16string FormatGrouped(std::int64_t value, const NumberSeparators& separators);

}  // namespace vrbolan
