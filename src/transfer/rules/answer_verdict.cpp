#include "transfer/rules/answer_verdict.h"

#include "platform/http/ascii_text.h"
#include "platform/http/header_values.h"

namespace vrbolan {
namespace {

using Kind = AnswerVerdict::Kind;

// An answer to a request from the file's start (or a whole file instead
// of a range). Only its length tells the file from an answer that is not
// the file at all (a page may well carry a validator of its own).
AnswerVerdict JudgeWhole(std::int64_t contentLength, AskedRange asked, const KnownFile& known,
                         bool otherVersion, Asker asker) {
    if (asker == Asker::kHelper) {
        return {Kind::kRangesIgnored};
    }
    const bool sizeKnown = known.size > 0;
    const bool lengthFits =
        !sizeKnown || contentLength == known.size || (contentLength < 0 && asked.first == 0);
    if (!lengthFits) {
        return {Kind::kRefused};
    }
    // Without a length the known size bounds the body; with neither, only
    // the end of the connection does.
    const std::int64_t end = contentLength >= 0 ? contentLength : (sizeKnown ? known.size : -1);
    return {otherVersion ? Kind::kNewVersion : Kind::kFromStart, end, contentLength};
}

}  // namespace

AnswerVerdict JudgeAnswer(const ResponseHead& head, std::int64_t contentLength, AskedRange asked,
                          const KnownFile& known, Asker asker) {
    const auto encoding = head.Find("Content-Encoding");
    if (encoding && !EqualsNoCase(*encoding, "identity")) {
        return {Kind::kRefused};  // bytes that are not the file's as stored
    }
    if (head.status == 412) {
        return {Kind::kChanged};
    }
    const auto named =
        known.validator ? NamesVersion(*known.validator, head) : std::optional<bool>();
    const bool otherVersion = named == std::optional<bool>(false);
    if (head.status != 206) {
        return JudgeWhole(contentLength, asked, known, otherVersion, asker);
    }
    const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
    if (!range || range->first != asked.first || (asked.last && range->last > *asked.last) ||
        (contentLength >= 0 && contentLength - 1 != range->last - range->first)) {
        return {Kind::kRefused};  // another part, more than asked, or a length that disagrees
    }
    const bool otherSize = range->total >= 0 && known.size > 0 && range->total != known.size;
    if (otherVersion || otherSize) {
        const bool fromStart = asker == Asker::kFirst && asked.first == 0;
        return {fromStart ? Kind::kNewVersion : Kind::kChanged, range->last + 1, range->total};
    }
    // A helper writes only into the version on disk, so the answer must name it.
    if (asker == Asker::kHelper && (!named || range->total != known.size)) {
        return {Kind::kRefused};
    }
    return {Kind::kWrite, range->last + 1, range->total};
}

}  // namespace vrbolan
