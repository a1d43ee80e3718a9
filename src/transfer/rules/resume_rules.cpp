#include "transfer/rules/resume_rules.h"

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
    // An older record vouches for bytes that may never have reached the
    // disk: its validator proves the version, not the bytes.
    if (record.validator && record.listed) {
        // A signed address changes from one lookup to the next: the version
        // counts, not the address.
        if (const auto same = NamesVersion(*record.validator, sizeQuery)) {
            return *same ? ResumeBasis::kValidator : ResumeBasis::kStartAgain;
        }
    }
    // Without a version to compare, only the same address may go on.
    return record.url == url ? ResumeBasis::kByteCheck : ResumeBasis::kStartAgain;
}

}  // namespace vrbolan
