#include "transfer/piece_answer.h"

#include "platform/http/ascii_text.h"
#include "platform/http/header_values.h"

namespace vrbolan {

PieceVerdict CheckPieceAnswer(const ResponseHead& head, std::int64_t contentLength, Span asked,
                              const KnownFile& known) {
    if (head.status == 200) {
        return PieceVerdict::kRangesIgnored;
    }
    if (head.status == 412) {
        return PieceVerdict::kChanged;
    }
    const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
    const auto encoding = head.Find("Content-Encoding");
    if (head.status != 206 || !range || (encoding && !EqualsNoCase(*encoding, "identity"))) {
        return PieceVerdict::kRefused;
    }
    const auto sameVersion =
        known.validator ? NamesVersion(*known.validator, head) : std::optional<bool>();
    if (range->total != known.size || sameVersion == std::optional<bool>(false)) {
        return PieceVerdict::kChanged;
    }
    const Span body{range->first, range->last + 1};
    // A shorter answer is fine (the rest is asked for again); another start,
    // more than asked, a length that disagrees or no version named is not.
    if (!sameVersion || body.first != asked.first || body.end > asked.end || body.Length() <= 0 ||
        (contentLength >= 0 && contentLength != body.Length())) {
        return PieceVerdict::kRefused;
    }
    return PieceVerdict::kWrite;
}

}  // namespace vrbolan
