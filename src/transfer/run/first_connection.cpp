#include "transfer/run/first_connection.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/http/ascii_text.h"
#include "platform/http/header_values.h"
#include "platform/os/file_ops.h"
#include "transfer/disk/partial_file.h"
#include "transfer/rules/answer_verdict.h"
#include "transfer/run/connections.h"
#include "transfer/run/transfer_errors.h"

namespace vrbolan {
namespace {

// How many bytes before the resume point a try without a trusted validator
// asks for again, to compare them with the file's own.
constexpr std::int64_t kOverlapBytes = 1024;

}  // namespace

FirstConnectionPolicy::FirstConnectionPolicy(Connections& all, PartialFile& file, Start start)
    : all_(all),
      file_(file),
      url_(std::move(start.url)),
      address_(std::move(start.address)),
      partUrl_(url_),
      validator_(std::move(start.validator)),
      byteCheck_(start.byteCheck),
      sizeQueryRanges_(start.sizeQueryRanges) {
    all_.SetVersion(url_, validator_, sizeQueryRanges_, false);
}

void FirstConnectionPolicy::NewTry() {
    partUrl_ = url_;
}

HttpRequest FirstConnectionPolicy::Ask(Span part) {
    const std::int64_t size = all_.Size();
    const std::int64_t overlap = byteCheck_ ? std::min(kOverlapBytes, part.first) : 0;
    requestedFrom_ = part.first - overlap;
    expected_.clear();
    if (overlap > 0) {
        auto tail = ReadFileBytes(file_.Path(), requestedFrom_, static_cast<std::size_t>(overlap));
        if (!tail || static_cast<std::int64_t>(tail->size()) != overlap) {
            throw FileError(0, "Rozpracovaný soubor nelze přečíst.");
        }
        expected_ = std::move(*tail);
    }
    // The part ends before the file's end where another connection holds
    // or has fetched what follows.
    requestedLast_ = size > 0 && part.end < size ? std::optional(part.end - 1) : std::nullopt;
    return HttpRequest{partUrl_, requestedFrom_, requestedLast_,
                       requestedFrom_ > 0 ? validator_ : std::nullopt, std::nullopt};
}

OutputStream& FirstConnectionPolicy::Body(OutputStream& part) {
    return overlap_.emplace(part, std::move(expected_), [this] { EnsureRecord(); });
}

// The answer's head is in, no body byte written yet: the body must belong
// where it is asked for and to the version on disk.
std::int64_t FirstConnectionPolicy::Judge(const HttpClient& client) {
    const ResponseHead& head = client.LastResponse();
    const AnswerVerdict verdict =
        JudgeAnswer(head, client.ResponseContentLength(), {requestedFrom_, requestedLast_},
                    {all_.Size(), validator_}, Asker::kFirst);
    switch (verdict.kind) {
        case AnswerVerdict::Kind::kRefused:
            if (const auto encoding = head.Find("Content-Encoding");
                encoding && !EqualsNoCase(*encoding, "identity")) {
                throw BadResponseError(
                    "Server neposlal soubor tak, jak je uložen (jiné kódování).");
            }
            if (head.status == 206) {
                throw BadResponseError(
                    "Server poslal jinou část souboru, než o kterou byl požádán.");
            }
            throw NotTheFileError();
        case AnswerVerdict::Kind::kRangesIgnored:
        case AnswerVerdict::Kind::kChanged:
            changedSize_ = verdict.total;
            throw FileChangedError();  // the try empties the file
        case AnswerVerdict::Kind::kNewVersion:
        case AnswerVerdict::Kind::kFromStart:
            StartFromFirstByte(head, verdict);
            break;
        case AnswerVerdict::Kind::kWrite:
            // The version of a file from its start, or of one whose bytes the
            // overlap is about to vouch for, is the one this answer names.
            if (requestedFrom_ == 0 || !validator_) {
                validator_ = IfRangeValidator(head);
                byteCheck_ = !validator_;
            }
            AdoptSize(verdict.total);
            break;
    }
    partUrl_ = client.AnsweredUrl();
    all_.SetVersion(partUrl_, validator_,
                    head.status == 206 || AcceptsRanges(head) || sizeQueryRanges_, true);
    if (overlap_->Overlap() == 0) {
        EnsureRecord();
    }
    return verdict.bodyEnd;
}

void FirstConnectionPolicy::Ended() {
    if (!overlap_->Matched()) {
        throw NetworkError("Spojení skončilo před ověřením rozpracovaného souboru.");
    }
}

// The answer carries the file from its first byte: the partial file is
// written anew from it, rather than the file's beginning appended to its end.
void FirstConnectionPolicy::StartFromFirstByte(const ResponseHead& head,
                                               const AnswerVerdict& verdict) {
    const std::int64_t total = verdict.total;
    // Another version stops every helper, also one whose answer of the old
    // version came in before a byte of it was counted.
    if (verdict.kind == AnswerVerdict::Kind::kNewVersion || requestedFrom_ > 0 ||
        all_.OnDisk() > 0) {
        all_.StartAgain(total > 0 ? total : -1);
    }
    overlap_->Disarm();
    restarted_ = true;
    requestedFrom_ = 0;
    validator_ = IfRangeValidator(head);
    byteCheck_ = !validator_;
    AdoptSize(total);
}

void FirstConnectionPolicy::StartAgain() {
    // The other version's total, where its answer told one.
    all_.StartAgain(changedSize_ > 0 ? changedSize_ : all_.Size());
    changedSize_ = -1;
    validator_.reset();
    byteCheck_ = true;
    restarted_ = true;
}

// The size an answer tells counts when nothing was known yet, and whenever
// the answer carries the file from its start.
void FirstConnectionPolicy::AdoptSize(std::int64_t total) {
    if (total > 0 && (all_.Size() <= 0 || requestedFrom_ == 0)) {
        all_.SetSize(total);
    }
}

// Before the first new byte lands in the partial file, its record names
// the version those bytes belong to.
void FirstConnectionPolicy::EnsureRecord() {
    const std::int64_t size = all_.Size();
    if (file_.SetVersion(address_, size > 0 ? size : -1, validator_)) {
        file_.Vouch();
    }
}

}  // namespace vrbolan
