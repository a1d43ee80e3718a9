#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/test_server.h"

namespace vrbolan::testing {

// Bytes of every value in an order that `seed` fixes.
std::string RandomContent(std::size_t size, unsigned seed);

// The byte where a request's open-ended range starts; 0 without a range.
std::int64_t RangeStart(const TestRequest& request);

// One file as a real file server answers for it: HEAD with its length and
// validator, GET from the requested byte on (206 with Content-Range), the
// whole file (200) when If-Range names another version, 416 beyond the end.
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
