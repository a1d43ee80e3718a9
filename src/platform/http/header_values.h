#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/response_head.h"

namespace vrbolan {

// The values of the response headers that resuming relies on. Each parser is
// strict: what does not follow the grammar exactly gives nothing, never a
// guess, since the values come from servers we do not control.

// "bytes 100-199/500" -> {100, 199, 500}; a total of "*" gives -1.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = -1;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// "Sun, 06 Nov 1994 08:49:37 GMT", the only form servers may send today;
// the two obsolete forms give nothing.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view value);

// Retry-After as a wait: delay seconds, or a date measured against the
// answer's own Date (against `now` when it has none). A past date waits 0.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::optional<std::chrono::sys_seconds> date,
                                                    std::chrono::sys_seconds now);

// A strong entity tag: "..." without the W/ of a weak one.
bool IsStrongETag(std::string_view value);

// The validator a resumed request may send back in If-Range: the strong ETag;
// when the answer has no ETag at all, its Last-Modified, but only when the
// answer's Date lies at least a minute later (a file changed within the same
// second, or clocks apart, would otherwise pass for unchanged).
std::optional<std::string> IfRangeValidator(const ResponseHead& head);

// Whether the answer says that the server takes byte ranges ("Accept-Ranges: bytes").
bool AcceptsRanges(const ResponseHead& head);

// True for a text that may go into If-Range as it is: a strong entity tag or
// a date (one read back from disk, say).
bool IsIfRangeValidator(std::string_view text);

}  // namespace vrbolan
