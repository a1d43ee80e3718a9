#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/http/response_head.h"
#include "transfer/rules/resume_rules.h"

namespace vrbolan {

// Which connection asked: the download's first one, which may learn the
// file's size and version and start the file again, or a helper that only
// fetches a part of the version on disk.
enum class Asker { kFirst, kHelper };

// What a request asked for: bytes from `first` on, up to `last` (included)
// when the range is closed.
struct AskedRange {
    std::int64_t first = 0;
    std::optional<std::int64_t> last;
};

// What to do with an answer's head before a byte of its body is written.
struct AnswerVerdict {
    enum class Kind {
        kWrite,          // the bytes asked for (or their front) of the known version
        kFromStart,      // the file from its first byte, of the known version or of one
                         // nothing was known of yet: written from 0
        kNewVersion,     // another version from its first byte: the file starts again with it
        kChanged,        // another version, not from its start: nothing of it is written
        kRangesIgnored,  // the whole file to a helper: no more helpers
        kRefused,        // not what was asked for, or not the file: a failed try
    };
    Kind kind = Kind::kRefused;
    // The file offset the body may not pass: the end the answer announced
    // (its Content-Range, its length or the known size) and no further than
    // asked; -1 when nothing bounds it. A body that runs past it is a failed
    // try, never a normal end.
    std::int64_t bodyEnd = -1;
    // The whole file's size as the answer tells it; -1 when it does not.
    std::int64_t total = -1;

    bool operator==(const AnswerVerdict&) const = default;
};

// One rule for every answer to every request of a download. `contentLength`
// is -1 when the answer has none; `known` is what the run knows of the
// file (a helper always knows its size and validator).
AnswerVerdict JudgeAnswer(const ResponseHead& head, std::int64_t contentLength, AskedRange asked,
                          const KnownFile& known, Asker asker);

}  // namespace vrbolan
