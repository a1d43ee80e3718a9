#include "transfer/run/resumable_transfer.h"

#include "platform/errors.h"
#include "platform/http/header_values.h"
#include "platform/http/url.h"
#include "platform/os/file_lookup.h"
#include "platform/os/message_boxes.h"
#include "platform/text/utf.h"
#include "session/download_session.h"
#include "transfer/disk/file_names.h"
#include "transfer/disk/partial_file.h"
#include "transfer/disk/record_file.h"
#include "transfer/rules/resume_rules.h"
#include "transfer/run/connection.h"
#include "transfer/run/connections.h"
#include "transfer/run/failure_reason.h"
#include "transfer/run/first_connection.h"
#include "transfer/run/transfer_errors.h"
#include "transfer/run/worker_thread.h"

namespace vrbolan {
namespace {

std::u16string PartialPath(const DownloadSession& session, const std::u16string& url) {
    return DownloadDirPath(session) + FileNameFromURL(url, true, session.SoftwareName.Get());
}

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

// What a stored record vouches for of a partial file of `fileSize` bytes:
// its parts, the beginning among them, and how far into the file they reach.
struct Vouched {
    std::vector<ByteRange> listed;
    std::int64_t held = 0;
    std::int64_t reach = 0;
};

Vouched VouchedBy(const StoredRecord& stored, std::int64_t fileSize) {
    if (stored.state != StoredRecord::State::kUsable) {
        // Without a record (an older build's partial file), its bytes may
        // still go on through the byte check.
        return {{}, fileSize, fileSize};
    }
    Vouched vouched{stored.record.HeldRanges(fileSize), stored.record.HeldPrefix(fileSize), 0};
    vouched.reach = vouched.listed.empty() ? 0 : vouched.listed.back().last + 1;
    return vouched;
}

}  // namespace

ResumableTransfer::ResumableTransfer(DownloadSession& session, HttpClient& client,
                                     MessageBoxes& boxes, NumberSeparators separators,
                                     RetrySettings retry)
    : session_(session),
      client_(client),
      boxes_(boxes),
      separators_(std::move(separators)),
      retry_(retry),
      disk_(&PartialDisk::System()) {
    if (!retry_.waiter) {
        retry_.waiter = &SteadyRetryWaiter();
    }
}

void ResumableTransfer::AttachTo(WorkerThread& worker) {
    worker.onRun = [this](WorkerThread& w) { ThreadRun(w); };
    worker.onStart = [this] { ResetStop(); };
    worker.onStop = [this] { Stop(); };
}

// The request on the line belongs to the size query's client or to the
// connections; each is stopped through its owner. One that starts later
// sees the flag when it registers.
void ResumableTransfer::Stop() {
    std::lock_guard lock(stopMutex_);
    stopping_.store(true);
    if (sizeClient_) {
        sizeClient_->Abort();
    }
    if (all_) {
        all_->Stop();
    }
}

void ResumableTransfer::ResetStop() {
    stopping_.store(false);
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
    PublishSize(session_, size);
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
    const std::u16string requestUrl = BlanksAsPercent20(url);
    const std::string address = Utf16ToUtf8(requestUrl);
    const HttpUrl parsed = ParseHttpUrl(address);
    partial_ = PartialPath(session_, url);
    const auto entry = LookUpFile(partial_);
    session_.ResumeExisting = entry && !entry->is_folder;
    // Held from the start, so that another run on the same file is refused
    // before anything of it is touched.
    std::optional<PartialFile> file;
    if (session_.ResumeExisting) {
        file.emplace(partial_, *disk_);
    }
    const std::int64_t length = std::max<std::int64_t>(0, LocalFileSize(partial_));
    session_.TempFilePath.Set(partial_);
    // The window's total while the size query has not answered: the one an
    // earlier run of this download learned, else none.
    PublishSize(session_, session_.RemoteSize);
    RetrySchedule schedule;
    Retrying(schedule, [&] { QueryRemoteSize(requestUrl); });
    if (!file) {
        file.emplace(partial_, *disk_);
    }
    const Resume resume = Prepare(*file, address, length);
    FetchFile(schedule, *file,
              {parsed, address, resume.validator, resume.byteCheck, AcceptsRanges(sizeHead_)},
              resume.onDisk);
}

// Decides what of the partial file goes on, and empties or cuts it to that.
ResumableTransfer::Resume ResumableTransfer::Prepare(PartialFile& file, const std::string& address,
                                                     std::int64_t length) {
    const StoredRecord stored = session_.ResumeExisting ? LoadRecord(partial_) : StoredRecord{};
    const Vouched vouched = VouchedBy(stored, length);
    const ResumeBasis basis =
        session_.ResumeExisting && vouched.reach > 0
            ? DecideResume(stored, vouched.reach, address, session_.RemoteSize, sizeHead_)
            : ResumeBasis::kStartAgain;
    Resume resume;
    if (basis == ResumeBasis::kStartAgain) {
        file.SetVersion(address, -1, std::nullopt);
        file.Empty();
        furthest_ = 0;  // nothing fetched before counts for the new beginning
        return resume;
    }
    resume.byteCheck = basis != ResumeBasis::kValidator;
    resume.validator = stored.record.validator;
    // A size query that gave no length does not make the size that this
    // version is known to have unknown.
    if (session_.RemoteSize <= 0 && stored.record.size > 0) {
        PublishSize(session_, stored.record.size);
    }
    // Parts apart from one another are continued only in the version the
    // server still names; otherwise only their beginning, byte-checked.
    if (!resume.byteCheck) {
        resume.onDisk = vouched.listed;
        return resume;
    }
    if (vouched.held < length) {
        file.TruncateTo(vouched.held);  // bytes no record vouches for
    }
    if (vouched.held > 0) {
        resume.onDisk.push_back({0, vouched.held - 1});
    }
    return resume;
}

Connections::Setup ResumableTransfer::ConnectionSetup() const {
    Connections::Setup setup;
    setup.firstClient = &client_;
    setup.helperSettings = client_.Settings();
    setup.separators = separators_;
    setup.tuning.cap = maxConnections_;
    return setup;
}

// Fetches what is not on disk yet, over the connections that help; first
// the question whether a file whole by its size is the server's.
void ResumableTransfer::FetchFile(RetrySchedule& schedule, PartialFile& file,
                                  FirstConnectionPolicy::Start start,
                                  const std::vector<ByteRange>& onDisk) {
    Connections all(session_, ConnectionSetup(), file,
                    RangePlan(session_.RemoteSize > 0 ? session_.RemoteSize : -1, onDisk));
    {
        std::lock_guard lock(stopMutex_);
        all_ = &all;
        if (stopping_.load()) {
            all.Stop();  // a stop that came before the connections did
        }
    }
    struct Detach {
        ResumableTransfer& self;
        ~Detach() {
            std::lock_guard lock(self.stopMutex_);
            self.all_ = nullptr;
        }
    } detach{*this};
    FirstConnectionPolicy first(all, file, std::move(start));
    file.StartVouching();
    // Sizes that match only because neither is known (no partial file, no
    // length from the server) do not make a finished file.
    if (!onDisk.empty() && session_.RemoteSize > 0 && all.Complete()) {
        SettleWholeFile(schedule, all, first);
    } else {
        furthest_ = std::max(furthest_, all.OnDisk());
        session_.ResumeExisting = false;
        Retrying(schedule, [&] { FetchRest(all, first, false); });
    }
    // Its final name comes next and its record goes: a power cut after
    // that must not leave the name on a file with zeros in place of the
    // bytes that were still in the system's cache.
    if (session_.Outcome.load() == TransferOutcome::kComplete) {
        file.Flush();
    }
}

// A partial file whole by its size: the server's, when its record's
// version says so or its last bytes match; then the user is asked.
void ResumableTransfer::SettleWholeFile(RetrySchedule& schedule, Connections& all,
                                        FirstConnectionPolicy& first) {
    if (first.ByteCheck()) {
        Retrying(schedule, [&] { FetchRest(all, first, true); });
        if (first.Restarted()) {
            return;  // fetched anew: the server's file, whole, stands in its place
        }
        session_.Outcome.store(TransferOutcome::kNone);
    }
    session_.AlreadyComplete.store(true);
}

// One try: the first connection fetches its parts of what is missing, while
// the helpers it adds fetch theirs, until every byte is on disk. With
// `confirmTail`, a file whole by its size first has its last bytes compared
// with the server's.
void ResumableTransfer::FetchRest(Connections& all, FirstConnectionPolicy& first,
                                  bool confirmTail) {
    const auto stop = [this] { return Stopped(); };
    const bool restarted = first.Restarted();
    first.NewTry();
    Connection connection(all, Connections::kFirst, client_, first);
    try {
        if (confirmTail && !restarted) {
            connection.Fetch(Span{all.Size(), all.Size()}, stop);
        }
        connection.Run(stop);
    } catch (const FileChangedError&) {
        first.StartAgain();
        furthest_ = 0;
        throw;
    } catch (...) {
        if (first.Restarted() != restarted) {
            furthest_ = 0;  // nothing of the old version counts any more
        }
        furthest_ = std::max(furthest_, all.OnDisk());
        throw;
    }
    if (Stopped()) {
        throw NetworkError("Spojení bylo přerušeno.");
    }
    RecordEnd();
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
        DownloadFile(session_.DownloadURL.Get());
        if (session_.AlreadyComplete.load()) {
            AskAboutWholeFile();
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

void ResumableTransfer::AskAboutWholeFile() {
    const BoxAnswer answer = boxes_.Show({u"Soubor je již stažený, přejete si ho stáhnout znovu?",
                                          u"Dotaz", BoxIcon::kQuestion, BoxButtons::kYesNo, true});
    const std::u16string again = session_.DownloadURL.Get();
    if (Stopped()) {
        // Cancelled or closed while the question was open: whatever the
        // answer, the file stays as it is.
        session_.Outcome.store(TransferOutcome::kStopped);
    } else if (answer == BoxAnswer::kYes) {
        PartialFile::Remove(PartialPath(session_, again));
        session_.AlreadyComplete.store(false);
        DownloadFile(again);
    } else {
        // The window shows the kept file as the run left it: whole, at its size.
        session_.Outcome.store(TransferOutcome::kKeptComplete);
    }
}

}  // namespace vrbolan
