#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/test_server.h"

namespace vrbolan::testing {

// Bytes of every value in an order that `seed` fixes.
std::string RandomContent(std::size_t size, unsigned seed);

// The byte where a request's range starts; 0 without a range.
std::int64_t RangeStart(const TestRequest& request);
// The last byte a closed range asks for; nothing for an open-ended one.
std::optional<std::int64_t> RangeLast(const TestRequest& request);

// The same answer sent `piece` bytes at a time, `ms` apart: a server that
// holds each connection to a rate.
Answer Paced(const Answer& whole, std::size_t piece, int ms);

// One file as a real file server answers for it: HEAD with its length and
// validator, GET of the requested range (206 with Content-Range), the whole
// file (200) when If-Range names another version, 412 when If-Match or
// If-Unmodified-Since does, 416 beyond the end.
struct ServedFile {
    std::string content{};
    std::string etag{};  // sent, and compared with If-Range, when not empty
    // Likewise when there is no ETag; sent with "Date: Mon, 02 Jun 2025 10:00:00 GMT".
    std::string lastModified{};
    bool honourIfRange = true;  // false: If-Range is ignored, as some servers do

    // With `cutAfter`, the connection ends after that many body bytes.
    Answer Respond(const TestRequest& request,
                   std::optional<std::size_t> cutAfter = std::nullopt) const;
};

}  // namespace vrbolan::testing
