#include "transfer/resume_rules.h"

#include "platform/http/header_values.h"

namespace vrbolan {

std::optional<bool> NamesVersion(const std::string& validator, const ResponseHead& head) {
    const auto sent = head.Find(IsStrongETag(validator) ? "ETag" : "Last-Modified");
    if (!sent) {
        return std::nullopt;
    }
    return *sent == validator;
}

ResumeBasis DecideResume(const StoredRecord& stored, std::int64_t held, const std::string& url,
                         std::int64_t remoteSize, const ResponseHead& sizeQuery) {
    const bool sizeKnown = remoteSize > 0;
    // Longer than the server's file: it cannot be its beginning.
    if (sizeKnown && held > remoteSize) {
        return ResumeBasis::kStartAgain;
    }
    switch (stored.state) {
        case StoredRecord::State::kNone:
            return ResumeBasis::kByteCheck;  // nothing says what it is; its bytes may
        case StoredRecord::State::kUnusable:
            return ResumeBasis::kStartAgain;
        case StoredRecord::State::kUsable:
            break;
    }
    const PartialRecord& record = stored.record;
    if (sizeKnown && record.size >= 0 && record.size != remoteSize) {
        return ResumeBasis::kStartAgain;
    }
    if (record.validator) {
        // A signed address changes from one lookup to the next: the version
        // counts, not the address.
        if (const auto same = NamesVersion(*record.validator, sizeQuery)) {
            return *same ? ResumeBasis::kValidator : ResumeBasis::kStartAgain;
        }
    }
    // Without a version to compare, only the same address may go on.
    return record.url == url ? ResumeBasis::kByteCheck : ResumeBasis::kStartAgain;
}

AnswerVerdict CheckAnswer(const ResponseHead& head, std::int64_t contentLength,
                          std::int64_t requestedFrom, const KnownFile& known) {
    const bool otherVersion =
        known.validator && NamesVersion(*known.validator, head) == std::optional<bool>(false);
    if (head.status != 206) {
        // Only its length tells the file from an answer that is not the
        // file at all (a page may well carry a validator of its own): a new
        // version must agree with the size the size query just gave. A body
        // of unknown length is checked at its end instead, where nothing on
        // disk is at stake.
        const bool lengthFits = known.size <= 0 || contentLength == known.size ||
                                (contentLength < 0 && requestedFrom == 0);
        if (!lengthFits) {
            return AnswerVerdict::kNotTheFile;
        }
        return otherVersion ? AnswerVerdict::kNewVersion : AnswerVerdict::kWholeFile;
    }
    const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
    if (!range || range->first != requestedFrom ||
        (contentLength >= 0 && contentLength - 1 != range->last - range->first)) {
        return AnswerVerdict::kWrongPart;
    }
    const bool otherSize = range->total >= 0 && known.size > 0 && range->total != known.size;
    if (otherVersion || otherSize) {
        return requestedFrom == 0 ? AnswerVerdict::kNewVersion : AnswerVerdict::kChanged;
    }
    return AnswerVerdict::kContinue;
}

}  // namespace vrbolan
