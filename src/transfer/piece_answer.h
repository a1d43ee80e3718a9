#pragma once

#include <cstdint>

#include "platform/http/response_head.h"
#include "transfer/range_plan.h"
#include "transfer/resume_rules.h"

namespace vrbolan {

// What a connection that asked for a closed range does with the answer's
// head, before a byte of its body is written.
enum class PieceVerdict {
    kWrite,          // the asked part (or its front) of the known version
    kChanged,        // another version or size: the whole download starts again
    kRangesIgnored,  // the whole file instead of the range: no more connections
    kRefused,        // not the part asked for: close it, write nothing
};

// `asked`: the range requested; `known`: the file's size and the version's
// validator (both known whenever several connections run).
PieceVerdict CheckPieceAnswer(const ResponseHead& head, std::int64_t contentLength, Span asked,
                              const KnownFile& known);

}  // namespace vrbolan
