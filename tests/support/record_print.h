#pragma once

#include <ostream>

#include "transfer/rules/partial_record.h"

namespace vrbolan {

// Failed comparisons show a record as its file would hold it.
inline void PrintTo(const PartialRecord& record, std::ostream* out) {
    *out << FormatRecord(record);
}

}  // namespace vrbolan
