#include "transfer/resumable_transfer.h"

#include "platform/errors.h"
#include "platform/http/ascii_text.h"
#include "platform/http/header_values.h"
#include "platform/http/url.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"
#include "platform/os/message_boxes.h"
#include "platform/text/utf.h"
#include "session/download_session.h"
#include "transfer/failure_reason.h"
#include "transfer/file_names.h"
#include "transfer/progress_metering.h"
#include "transfer/resume_rules.h"
#include "transfer/transfer_errors.h"
#include "transfer/worker_thread.h"

namespace vrbolan {
namespace {

std::u16string PartialPath(const DownloadSession& session, const std::u16string& url) {
    return DownloadDirPath(session) + FileNameFromURL(url, true);
}

// How many bytes before the resume point a try without a trusted validator
// asks for again, to compare them with the file's own.
constexpr std::int64_t kOverlapBytes = 1024;

// The wait that the failure itself asks for, if any.
std::optional<std::chrono::seconds> RequestedWait(const std::exception& error) {
    if (dynamic_cast<const FileChangedError*>(&error)) {
        return std::chrono::seconds(0);  // nothing to wait for
    }
    if (const auto* status = dynamic_cast<const ProtocolError*>(&error)) {
        return status->RetryAfter();
    }
    return std::nullopt;
}

}  // namespace

ResumableTransfer::ResumableTransfer(DownloadSession& session, HttpClient& client,
                                     MessageBoxes& boxes, NumberSeparators separators,
                                     RetrySettings retry)
    : session_(session),
      client_(client),
      boxes_(boxes),
      separators_(std::move(separators)),
      retry_(retry) {
    if (!retry_.waiter) {
        retry_.waiter = &SteadyRetryWaiter();
    }
    client_.onWorkBegin = [this] {
        OnBodyStart();
        if (parallel_ && overlap_) {
            parallel_->BodyBegins(ParallelFetch::kMain, std::exchange(newTry_, false));
        }
    };
    client_.onWork = [this](std::int64_t) {
        if (parallel_) {
            parallel_->Progress(client_);
        }
        furthest_ = std::max(furthest_, session_.TransferredTotal.load());
    };
}

void ResumableTransfer::AttachTo(WorkerThread& worker) {
    worker.onRun = [this](WorkerThread& w) { ThreadRun(w); };
    worker.onStart = [this] { ResetStop(); };
    worker.onStop = [this] { Stop(); };
}

void ResumableTransfer::Stop() {
    stopping_.store(true);
    client_.Abort();
    std::lock_guard lock(stopMutex_);
    if (sizeClient_) {
        sizeClient_->Abort();
    }
    if (parallel_) {
        parallel_->StopHelpers();
    }
}

void ResumableTransfer::ResetStop() {
    stopping_.store(false);
    client_.ResetAbort();
}

bool ResumableTransfer::Stopped() const {
    return stopping_.load() || session_.StopRequested.load();
}

// HEAD through a new client of default settings, released in every case;
// Stop() reaches it like every other request of the run. It follows
// redirects as the GET does: a download address that moved (most often from
// http to https) would otherwise end every run before its GET.
std::int64_t ResumableTransfer::RemoteFileSize(const std::u16string& url) {
    HttpClient* client = nullptr;
    {
        std::lock_guard lock(stopMutex_);
        HttpClientSettings settings;
        settings.maxRedirects = HttpClientSettings::ForTransfer().maxRedirects;
        client = &sizeClient_.emplace(settings);
        if (stopping_.load()) {
            client->Abort();
        }
    }
    struct Release {
        ResumableTransfer& self;
        ~Release() {
            std::lock_guard lock(self.stopMutex_);
            self.sizeClient_.reset();
        }
    } release{*this};
    sizeHead_ = {};
    const std::int64_t size = client->Head(url);
    sizeHead_ = client->LastResponse();
    return size;
}

void ResumableTransfer::QueryRemoteSize(const std::u16string& url) {
    const std::int64_t size = RemoteFileSize(url);
    if (size == 0 || size == -1) {
        boxes_.Show(
            {u"Nezjištěna velikost souboru ! ", u"Chyba", BoxIcon::kError, BoxButtons::kOk});
        return;
    }
    session_.RemoteSize = size;
}

// Runs `attempt` until it succeeds, waiting between tries as the schedule
// says; the failures that waiting does not cure, a stop and giving up pass
// on the last error.
template <class Try>
void ResumableTransfer::Retrying(RetrySchedule& schedule, Try attempt) {
    for (;;) {
        const std::int64_t before = furthest_;
        try {
            attempt();
            return;
        } catch (const std::exception& error) {
            if (!retry_.enabled || Stopped() || !CuredByWaiting(error)) {
                throw;
            }
            const auto wait = schedule.AfterFailure(furthest_ > before, RequestedWait(error));
            session_.RetryReason.Set(FailureReason(error));
            if (!wait || !WaitBeforeTry(*wait, schedule.NextTry())) {
                throw;
            }
        }
    }
}

// The status line shows the wait while it lasts; false when a stop ended it.
bool ResumableTransfer::WaitBeforeTry(std::chrono::seconds wait, int tryNumber) {
    session_.RetrySecondsLeft.store(static_cast<int>(wait.count()));
    session_.RetryTry.store(tryNumber);
    const bool waited = retry_.waiter->Wait(
        wait, [this] { return Stopped(); },
        [this](int seconds) { session_.RetrySecondsLeft.store(seconds); });
    session_.RetryTry.store(0);
    session_.RetrySecondsLeft.store(0);
    return waited;
}

void ResumableTransfer::DownloadFile(const std::u16string& url) {
    requestUrl_ = BlanksAsPercent20(url);
    partial_ = PartialPath(session_, url);
    const auto entry = LookUpFile(partial_);
    session_.ResumeExisting = entry && !entry->is_folder;
    session_.ResumeOffset = std::max<std::int64_t>(0, LocalFileSize(partial_));
    session_.TempFilePath.Set(partial_);
    PublishSize();  // while the size query has not answered yet
    RetrySchedule schedule;
    Retrying(schedule, [&] { QueryRemoteSize(requestUrl_); });
    const StoredRecord stored = session_.ResumeExisting ? LoadRecord(partial_) : StoredRecord{};
    const bool recorded = stored.state == StoredRecord::State::kUsable;
    const std::int64_t fileSize = session_.ResumeOffset;
    const std::vector<ByteRange> listed =
        recorded ? stored.record.HeldRanges(fileSize) : std::vector<ByteRange>{};
    const bool partsListed = recorded && !stored.record.ranges.empty();
    const std::int64_t held = recorded ? stored.record.HeldPrefix(fileSize) : fileSize;
    // How far into the file the bytes it vouches for reach.
    const std::int64_t reach = partsListed ? (listed.empty() ? 0 : listed.back().last + 1) : held;
    const ResumeBasis basis =
        session_.ResumeExisting && reach > 0
            ? DecideResume(stored, reach, Utf16ToUtf8(requestUrl_), session_.RemoteSize, sizeHead_)
            : ResumeBasis::kStartAgain;
    // Parts apart from one another are continued only in the version the
    // server still names; otherwise only their beginning, byte-checked.
    const bool keepParts = partsListed && basis == ResumeBasis::kValidator;
    validator_.reset();
    record_.reset();
    restarted_ = false;
    if (basis == ResumeBasis::kStartAgain) {
        // Emptied first: should that fail, the old bytes keep the record that
        // stops them from being continued as this file.
        FileStream created(partial_, FileStream::Mode::kCreate);
        ForgetRecord(partial_);
        session_.ResumeOffset = 0;
        furthest_ = 0;  // nothing fetched before counts for the new beginning
    } else {
        if (recorded) {
            validator_ = stored.record.validator;
            record_ = stored.record;
            // A size query that gave no length does not make the size that
            // this version is known to have unknown.
            if (session_.RemoteSize <= 0 && stored.record.size > 0) {
                session_.RemoteSize = stored.record.size;
            }
        }
        if (!keepParts &&
            held < session_.ResumeOffset) {  // bytes beyond what the record vouches for
            FileStream(partial_, FileStream::Mode::kOpenExisting).TruncateTo(held);
            session_.ResumeOffset = held;
        }
    }
    byteCheck_ = basis != ResumeBasis::kValidator;
    std::vector<ByteRange> onDisk;
    if (keepParts) {
        onDisk = listed;
    } else if (session_.ResumeOffset > 0) {
        onDisk.push_back({0, session_.ResumeOffset - 1});
    }
    FetchFile(schedule, onDisk, keepParts);
}

// Fetches what is not on disk yet, over the connections that help; first
// the question whether a file whole by its size is the server's.
void ResumableTransfer::FetchFile(RetrySchedule& schedule, const std::vector<ByteRange>& onDisk,
                                  bool partsListed) {
    FileStream file(partial_, FileStream::Mode::kOpenOrCreate);
    ParallelFetch::Setup setup;
    setup.partialPath = partial_;
    setup.mainClient = &client_;
    setup.helperSettings = client_.Settings();
    setup.separators = separators_;
    setup.tuning.cap = maxConnections_;
    ParallelFetch fetch(session_, std::move(setup), file,
                        RangePlan(session_.RemoteSize > 0 ? session_.RemoteSize : -1, onDisk),
                        partsListed);
    {
        std::lock_guard lock(stopMutex_);
        parallel_ = &fetch;
    }
    struct Detach {
        ResumableTransfer& self;
        ~Detach() {
            std::lock_guard lock(self.stopMutex_);
            self.parallel_ = nullptr;
        }
    } detach{*this};
    fetch.SetVersion(requestUrl_, requestUrl_, validator_, AcceptsRanges(sizeHead_), false);
    session_.TransferredTotal.store(fetch.OnDisk());
    // Sizes that match only because neither is known (no partial file, no
    // length from the server) do not make a finished file.
    const bool complete = !onDisk.empty() && session_.RemoteSize > 0 && fetch.Complete();
    if (complete && byteCheck_) {
        // Whole by its size, but whose? Its last bytes must be the server's.
        Retrying(schedule, [&] { FetchRest(); });
        if (restarted_) {
            fetch.Finish();
            return;  // fetched anew: the server's file, whole, stands in its place
        }
        session_.Outcome.store(TransferOutcome::kNone);
    }
    if (complete) {
        session_.AlreadyComplete.store(true);
        return;
    }
    PublishSize();
    furthest_ = std::max(furthest_, fetch.OnDisk());
    session_.ResumeExisting = false;
    Retrying(schedule, [&] { FetchRest(); });
    fetch.Finish();
}

// One try: the main connection fetches its parts of what is missing, while
// the helpers it adds fetch theirs, until every byte is on disk. A server
// that answers with less than asked, and says so, is asked for the rest at
// once.
void ResumableTransfer::FetchRest() {
    newTry_ = true;
    // A try asks the address it was given; its later parts go where the
    // first was answered from.
    partUrl_ = requestUrl_;
    for (bool first = true;; first = false) {
        std::optional<Span> part = parallel_->MainPart([this] { return Stopped(); });
        if (parallel_->Changed()) {
            StartAgainFromZero();
            throw FileChangedError();
        }
        if (Stopped()) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        if (!part) {
            if (!first || !byteCheck_) {
                RecordEnd();
                return;
            }
            // Whole by its size: only its last bytes are asked for, to compare.
            part = Span{parallel_->Size(), parallel_->Size()};
        }
        const std::int64_t size = parallel_->Size();
        const std::int64_t overlap = byteCheck_ ? std::min(kOverlapBytes, part->first) : 0;
        requestedFrom_ = part->first - overlap;
        std::string expected;
        if (overlap > 0) {
            auto tail = ReadFileBytes(partial_, requestedFrom_, static_cast<std::size_t>(overlap));
            if (!tail || static_cast<std::int64_t>(tail->size()) != overlap) {
                throw FileError(0, "Rozpracovaný soubor nelze přečíst.");
            }
            expected = std::move(*tail);
        }
        client_.SetRangeStart(requestedFrom_);
        // The part ends before the file's end where another connection holds
        // or has fetched what follows.
        client_.SetRangeEnd(size > 0 && part->end < size ? std::optional(part->end - 1)
                                                         : std::nullopt);
        client_.SetIfRange(requestedFrom_ > 0 ? validator_ : std::nullopt);
        // A closing meant for an earlier request (its part taken over, the
        // file changed) does not end this one.
        ResumeAfterCut();
        PartWriter writer(*parallel_, ParallelFetch::kMain);
        OverlapCheck body(writer, std::move(expected), [this] { EnsureRecord(); });
        overlap_ = &body;
        try {
            client_.Get(partUrl_, body);
        } catch (const PartEnded&) {
            overlap_ = nullptr;
            continue;  // another connection has the rest of this part
        } catch (const FileChangedError&) {
            overlap_ = nullptr;
            StartAgainFromZero();
            throw;
        } catch (const NetworkError&) {
            overlap_ = nullptr;
            if (parallel_->TakeMainCut() || parallel_->Changed()) {
                ResumeAfterCut();
                continue;
            }
            throw;
        } catch (...) {
            overlap_ = nullptr;
            throw;
        }
        overlap_ = nullptr;
        if (!body.Matched()) {
            throw NetworkError("Spojení skončilo před ověřením rozpracovaného souboru.");
        }
        if (parallel_->Size() <= 0 || parallel_->Complete()) {
            RecordEnd();
            return;
        }
        const auto left = parallel_->Remaining(ParallelFetch::kMain);
        if (left && left->Length() > 0 && !ShortHonestPiece(part->first, left->first)) {
            // An answer without a length ends like a dropped connection.
            throw NetworkError("Spojení skončilo před koncem souboru.");
        }
    }
}

// The main client was closed on purpose for an earlier request (another
// connection took its part over, or the file changed): it may ask again,
// unless a stop came.
void ResumableTransfer::ResumeAfterCut() {
    client_.ResetAbort();
    if (Stopped()) {
        client_.Abort();
    }
}

// The answer ended where its Content-Range said, before its part's end, and
// brought new bytes: the rest is asked for without waiting.
bool ResumableTransfer::ShortHonestPiece(std::int64_t before, std::int64_t after) const {
    const ResponseHead& head = client_.LastResponse();
    if (head.status != 206 || after <= before) {
        return false;
    }
    const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
    return range && range->last + 1 == after;
}

// The response's head is in, no body byte written yet: make sure the body
// belongs where the file is positioned and to the version it holds.
void ResumableTransfer::OnBodyStart() {
    if (!parallel_ || !overlap_) {
        return;
    }
    const ResponseHead& head = client_.LastResponse();
    const std::int64_t length = client_.ResponseContentLength();
    const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
    const std::int64_t total = head.status == 206 && range ? range->total : length;
    switch (CheckAnswer(head, length, requestedFrom_, {session_.RemoteSize, validator_})) {
        case AnswerVerdict::kWrongPart:
            throw BadResponseError("Server poslal jinou část souboru, než o kterou byl požádán.");
        case AnswerVerdict::kNotTheFile:
            throw NotTheFileError();
        case AnswerVerdict::kChanged:
            if (total > 0) {
                session_.RemoteSize = total;
            }
            throw FileChangedError();  // the try empties the file
        case AnswerVerdict::kNewVersion:
            furthest_ = 0;  // nothing of the old version counts any more
            StartFromFirstByte(head, total);
            break;
        case AnswerVerdict::kWholeFile:
            StartFromFirstByte(head, total);
            break;
        case AnswerVerdict::kContinue:
            // The version of a file from its start, or of one whose bytes the
            // overlap is about to vouch for, is the one this answer names.
            if (requestedFrom_ == 0 || !validator_) {
                validator_ = IfRangeValidator(head);
                byteCheck_ = !validator_;
            }
            AdoptSize(total);
            break;
    }
    const auto encoding = head.Find("Content-Encoding");
    partUrl_ = client_.AnsweredUrl();
    parallel_->SetVersion(requestUrl_, partUrl_, validator_,
                          head.status == 206 || AcceptsRanges(head) || AcceptsRanges(sizeHead_),
                          !encoding || EqualsNoCase(*encoding, "identity"));
    if (overlap_->Overlap() == 0) {
        EnsureRecord();
    }
}

// The answer carries the file from its first byte: the partial file is
// written anew from it, rather than the file's beginning appended to its end.
void ResumableTransfer::StartFromFirstByte(const ResponseHead& head, std::int64_t total) {
    if (requestedFrom_ > 0 || parallel_->OnDisk() > 0) {
        parallel_->StartAgain(total > 0 ? total : -1);
        record_.reset();
    }
    overlap_->Disarm();
    restarted_ = true;
    requestedFrom_ = 0;
    session_.ResumeOffset = 0;
    validator_ = IfRangeValidator(head);
    byteCheck_ = !validator_;
    AdoptSize(total);
}

void ResumableTransfer::StartAgainFromZero() {
    if (parallel_->Changed()) {  // a helper saw it: the size it saw, if any
        const std::int64_t size = parallel_->ChangedSize();
        session_.RemoteSize = size > 0 ? size : 0;
    }
    parallel_->StartAgain(session_.RemoteSize > 0 ? session_.RemoteSize : -1);
    record_.reset();
    validator_.reset();
    byteCheck_ = true;
    restarted_ = true;
    furthest_ = 0;
    session_.ResumeOffset = 0;
    session_.TransferredTotal.store(0);
    PublishSize();
}

// The window's total: the size when known, else -1, which it shows as no
// total at all (never as the progress bar's own maximum).
void ResumableTransfer::PublishSize() {
    session_.ProgressMax.store(session_.RemoteSize > 0 ? session_.RemoteSize : -1);
}

// The size an answer tells counts when nothing was known yet, and whenever
// the answer carries the file from its start.
void ResumableTransfer::AdoptSize(std::int64_t total) {
    if (total > 0 && (session_.RemoteSize <= 0 || requestedFrom_ == 0)) {
        session_.RemoteSize = total;
        parallel_->SetSize(total);
        PublishSize();
    }
}

// Before the first new byte lands in the partial file, its record says what
// the file holds from then on.
void ResumableTransfer::EnsureRecord() {
    if (parallel_->Ranged()) {
        return;  // the record lists the parts; it is written again as they grow
    }
    PartialRecord wanted{Utf16ToUtf8(requestUrl_),
                         session_.RemoteSize > 0 ? session_.RemoteSize : -1,
                         validator_,
                         {}};
    if (record_ != wanted) {
        SaveRecord(partial_, wanted);
        record_ = std::move(wanted);
    }
}

// The answer ended cleanly; with a known size the file must also hold it all.
// The record stays until the file has its final name.
void ResumableTransfer::RecordEnd() {
    const std::int64_t size = LocalFileSize(partial_);
    if (session_.RemoteSize > 0 && size < session_.RemoteSize) {
        // An answer without a length ends like a dropped connection.
        throw NetworkError("Spojení skončilo před koncem souboru.");
    }
    if (session_.RemoteSize > 0 && size > session_.RemoteSize) {
        throw Error("Soubor je delší, než hlásí server.");
    }
    session_.Outcome.store(TransferOutcome::kComplete);
}

void ResumableTransfer::ThreadRun(WorkerThread& worker) {
    // Each run decides afresh: neither how an earlier run ended nor a file
    // it found complete (perhaps in another folder) stands for this one.
    session_.Outcome.store(TransferOutcome::kNone);
    session_.AlreadyComplete.store(false);
    furthest_ = 0;
    try {
        const std::u16string url = session_.DownloadURL.Get();
        DownloadFile(url);
        if (session_.AlreadyComplete.load()) {
            const BoxAnswer answer =
                boxes_.Show({u"Soubor je již stažený, přejete si ho stáhnout znovu?", u"Dotaz",
                             BoxIcon::kQuestion, BoxButtons::kYesNo, true});
            const std::u16string again = session_.DownloadURL.Get();
            const std::u16string partial = PartialPath(session_, again);
            if (Stopped()) {
                // Cancelled or closed while the question was open: whatever
                // the answer, the file stays as it is.
                session_.Outcome.store(TransferOutcome::kStopped);
            } else if (answer == BoxAnswer::kYes) {
                DeleteFileIfPresent(partial);
                ForgetRecord(partial);
                session_.AlreadyComplete.store(false);
                DownloadFile(again);
            } else {
                // The window shows the kept file as it is: whole, at its size.
                PublishSize();
                session_.TransferredTotal.store(session_.RemoteSize);
                session_.Outcome.store(TransferOutcome::kKeptComplete);
            }
        }
    } catch (const std::exception& e) {
        if (Stopped()) {
            session_.Outcome.store(TransferOutcome::kStopped);
        } else {
            session_.OutcomeReason.Set(Utf8ToUtf16(e.what()));
            session_.Outcome.store(dynamic_cast<const TlsError*>(&e) != nullptr
                                       ? TransferOutcome::kRefused
                                       : TransferOutcome::kFailed);
        }
    }
    worker.SetActive(false);
}

}  // namespace vrbolan
