#include "transfer/resumable_transfer.h"

#include "platform/errors.h"
#include "platform/http/header_values.h"
#include "platform/http/url.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"
#include "platform/os/message_boxes.h"
#include "platform/text/utf.h"
#include "session/download_session.h"
#include "transfer/file_names.h"
#include "transfer/partial_validator.h"
#include "transfer/progress_metering.h"
#include "transfer/worker_thread.h"

namespace vrbolan {
namespace {

std::u16string PartialPath(const DownloadSession& session, const std::u16string& url) {
    return DownloadDirPath(session) + FileNameFromURL(url, true);
}

// The server's file is no longer the one the partial file began: the partial
// file is empty again and the next try fetches the new file from its start.
class FileChangedError : public NetworkError {
  public:
    FileChangedError()
        : NetworkError("Soubor se na serveru změnil, stahuje se znovu od začátku.") {}
};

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
        IdHTTPxWorkBegin(session_, MeterClock::now());
    };
    client_.onWork = [this](std::int64_t count) {
        IdHTTPxWork(session_, client_, count, MeterClock::now(), separators_);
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
    std::lock_guard lock(sizeMutex_);
    if (sizeClient_) {
        sizeClient_->Abort();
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
        std::lock_guard lock(sizeMutex_);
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
            std::lock_guard lock(self.sizeMutex_);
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
    const std::u16string requestUrl = BlanksAsPercent20(url);
    partial_ = PartialPath(session_, url);
    const auto entry = LookUpFile(partial_);
    session_.ResumeExisting = entry && !entry->is_folder;
    session_.ResumeOffset = std::max<std::int64_t>(0, LocalFileSize(partial_));
    session_.TempFilePath.Set(partial_);
    RetrySchedule schedule;
    Retrying(schedule, [&] { QueryRemoteSize(requestUrl); });
    // Sizes that match only because neither is known (no partial file, no
    // length from the server) do not make a finished file.
    if (session_.ResumeExisting && session_.RemoteSize > 0 &&
        session_.ResumeOffset == session_.RemoteSize) {
        session_.AlreadyComplete.store(true);
    }
    if (session_.AlreadyComplete.load()) {
        return;
    }
    session_.ProgressMax.store(session_.RemoteSize);
    const StoredValidator stored =
        session_.ResumeExisting ? LoadValidator(partial_) : StoredValidator{};
    validator_.reset();
    if (stored.state == StoredValidator::State::kUsable) {
        validator_ = stored.value;
    }
    // The size query already names another version: no ranged request can
    // continue this file (a smaller new one would only be refused).
    const bool changed = ShowsOtherVersion(sizeHead_);
    if (changed) {
        validator_.reset();
    }
    // A partial file whose stored validator is unreadable cannot be told
    // apart from another version's beginning: it starts again, as a new one.
    if (!session_.ResumeExisting || stored.state == StoredValidator::State::kUnusable || changed) {
        // Emptied first: should that fail, the old bytes keep the validator
        // that stops them from being resumed as if they were this version.
        FileStream created(partial_, FileStream::Mode::kCreate);
        ForgetValidator(partial_);
        session_.ResumeOffset = 0;
    }
    furthest_ = std::max(furthest_, session_.ResumeOffset);
    session_.ResumeExisting = false;
    Retrying(schedule, [&] { FetchRest(requestUrl); });
}

// One try: the rest of the file, from the partial file's size on, appended
// to it. The file holds exactly the bytes written when the try ends.
void ResumableTransfer::FetchRest(const std::u16string& requestUrl) {
    FileStream file(partial_, FileStream::Mode::kOpenOrCreate);
    file.SeekToEnd();
    requestedFrom_ = file.Position();
    session_.ResumeOffset = requestedFrom_;
    if (session_.RemoteSize > 0 && requestedFrom_ == session_.RemoteSize) {
        RecordEnd();  // an earlier try brought the last byte, not the end of its answer
        return;
    }
    client_.SetRangeStart(requestedFrom_);
    client_.SetIfRange(requestedFrom_ > 0 ? validator_ : std::nullopt);
    file_ = &file;
    try {
        client_.Get(requestUrl, file);
    } catch (...) {
        file_ = nullptr;
        throw;
    }
    file_ = nullptr;
    RecordEnd();
}

// The response's head is in, no body byte written yet: make sure the body
// belongs where the file is positioned and to the version it holds.
void ResumableTransfer::OnBodyStart() {
    if (!file_) {
        return;
    }
    const ResponseHead& head = client_.LastResponse();
    if (head.status == 206) {
        const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
        const std::int64_t length = client_.ResponseContentLength();
        if (!range || range->first != requestedFrom_ ||
            (length >= 0 && length - 1 != range->last - range->first)) {
            throw BadResponseError("Server poslal jinou část souboru, než o kterou byl požádán.");
        }
        // A server that ignores If-Range still tells another version by its
        // size or its validator.
        const bool otherSize =
            range->total >= 0 && session_.RemoteSize > 0 && range->total != session_.RemoteSize;
        if (requestedFrom_ > 0 && (otherSize || ShowsOtherVersion(head))) {
            StartAgainFromZero(range->total);
            throw FileChangedError();
        }
        AdoptSize(range->total);
    } else {
        // The whole file instead of the rest (the file changed, or the server
        // ignores ranges): start the partial file again, rather than append
        // the file's beginning to its end.
        if (requestedFrom_ > 0) {
            file_->Truncate();
            session_.ResumeOffset = 0;
            requestedFrom_ = 0;
        }
        AdoptSize(client_.ResponseContentLength());
    }
    RememberValidator(IfRangeValidator(head));
}

// The answer names a validator of the same kind as ours, and another one.
bool ResumableTransfer::ShowsOtherVersion(const ResponseHead& head) const {
    if (!validator_) {
        return false;
    }
    const auto sent = head.Find(IsStrongETag(*validator_) ? "ETag" : "Last-Modified");
    return sent && *sent != *validator_;
}

void ResumableTransfer::StartAgainFromZero(std::int64_t total) {
    file_->Truncate();
    ForgetValidator(partial_);
    validator_.reset();
    session_.ResumeOffset = 0;
    session_.TransferredTotal.store(0);
    if (total > 0) {
        session_.RemoteSize = total;
        session_.ProgressMax.store(total);
    }
}

// The size an answer tells counts when nothing was known yet, and whenever
// the answer carries the file from its start.
void ResumableTransfer::AdoptSize(std::int64_t total) {
    if (total > 0 && (session_.RemoteSize <= 0 || requestedFrom_ == 0)) {
        session_.RemoteSize = total;
        session_.ProgressMax.store(total);
    }
}

// Before any body byte is written: the partial file's version on disk
// follows the answer. A resumed answer keeps the validator it was asked with.
void ResumableTransfer::RememberValidator(const std::optional<std::string>& validator) {
    if ((requestedFrom_ > 0 && validator_) || validator == validator_) {
        return;
    }
    if (validator) {
        SaveValidator(partial_, *validator);
    } else {
        ForgetValidator(partial_);
    }
    validator_ = validator;
}

// The answer ended cleanly; with a known size the file must also hold it all.
void ResumableTransfer::RecordEnd() {
    const std::int64_t size = LocalFileSize(partial_);
    if (session_.RemoteSize > 0 && size < session_.RemoteSize) {
        // An answer without a length ends like a dropped connection.
        throw NetworkError("Spojení skončilo před koncem souboru.");
    }
    if (session_.RemoteSize > 0 && size > session_.RemoteSize) {
        throw Error("Soubor je delší, než hlásí server.");
    }
    ForgetValidator(partial_);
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
            if (answer == BoxAnswer::kYes) {
                DeleteFileIfPresent(partial);
                ForgetValidator(partial);
                session_.AlreadyComplete.store(false);
                DownloadFile(again);
            } else {
                ForgetValidator(partial);  // the file counts as complete from now on
                // The window shows the kept file as it is: whole, at its size.
                session_.ProgressMax.store(session_.RemoteSize);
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
