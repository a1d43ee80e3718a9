#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/http/response_head.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan {

// Whether an answer names the version `validator` stands for: true or false
// when it sends a validator of the same kind (an ETag for an ETag, a
// Last-Modified for a date), nothing when it sends none.
std::optional<bool> NamesVersion(const std::string& validator, const ResponseHead& head);

// How a run goes on with the bytes a partial file already holds.
enum class ResumeBasis {
    kStartAgain,  // nothing shows that they belong to this file: from byte 0
    kValidator,   // the size query names the stored version: continue with If-Range
    kByteCheck,   // continue only where the server's bytes just before the
                  // resume point equal the file's own
};

// `held`: the bytes from the partial file's start that can be continued
// (more than 0); `url`: the address asked for now; `remoteSize`: the size
// query's (-1 or 0 when it gave none), `sizeQuery` its answer.
ResumeBasis DecideResume(const StoredRecord& stored, std::int64_t held, const std::string& url,
                         std::int64_t remoteSize, const ResponseHead& sizeQuery);

// What is known of the file before an answer's body is written.
struct KnownFile {
    std::int64_t size = -1;                // -1 or 0: unknown
    std::optional<std::string> validator;  // of the version the partial file holds
};

}  // namespace vrbolan
