#include "transfer/parallel_fetch.h"

#include <algorithm>
#include <system_error>

#include "platform/errors.h"
#include "platform/http/header_values.h"
#include "platform/os/file_ops.h"
#include "platform/text/utf.h"
#include "session/download_session.h"
#include "transfer/piece_answer.h"
#include "transfer/progress_metering.h"
#include "transfer/transfer_errors.h"

namespace vrbolan {
namespace {

using Clock = std::chrono::steady_clock;

// The record is written again at most this often while parts are fetched.
constexpr auto kSaveInterval = std::chrono::seconds(1);
// Room left on the disk beyond the bytes still to come, before going wide.
constexpr std::int64_t kSpareBytes = 16 << 20;
constexpr auto kSteerInterval = std::chrono::milliseconds(20);

std::u16string FolderOf(const std::u16string& path) {
    const auto slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? u"." : path.substr(0, slash + 1);
}

}  // namespace

struct ParallelFetch::Helper {
    Helper(int id, const HttpClientSettings& settings) : id(id), client(settings) {}
    const int id;
    HttpClient client;
    std::thread thread;
    std::atomic<bool> quit{false};  // stops for good
    std::atomic<bool> cut{false};   // its request was closed to hand its part over
    bool running = true;            // under the mutex
};

void PartWriter::Write(const char* data, std::size_t size) {
    if (fetch_.Write(id_, data, size) < size) {
        throw PartEnded();
    }
}

ParallelFetch::ParallelFetch(DownloadSession& session, Setup setup, FileStream& file,
                             RangePlan plan, bool ranged)
    : session_(session),
      setup_(std::move(setup)),
      file_(file),
      plan_(std::move(plan)),
      ranged_(ranged) {
    session_.Connections.store(1);
    if (ranged_) {
        file_.AllowHoles();
    }
    steerer_ = std::thread([this] { Steer(); });
}

ParallelFetch::~ParallelFetch() {
    try {
        Finish();
    } catch (const std::exception&) {
        // The record keeps what it last said; the bytes it claims are on disk.
    }
    session_.Connections.store(0);
}

void ParallelFetch::SetVersion(std::u16string askedUrl, std::u16string answeredUrl,
                               std::optional<std::string> validator, bool rangesHonoured,
                               bool asStored) {
    std::lock_guard lock(mutex_);
    url_ = std::move(askedUrl);
    answeredUrl_ = std::move(answeredUrl);
    validator_ = std::move(validator);
    rangesHonoured_ = rangesHonoured;
    asStored_ = asStored;
}

void ParallelFetch::SetSize(std::int64_t size) {
    std::lock_guard lock(mutex_);
    plan_.SetSize(size);
}

std::optional<Span> ParallelFetch::MainPart(const std::function<bool()>& stopped) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (changed_ || plan_.Complete() || stopped()) {
            return std::nullopt;
        }
        auto part = plan_.Assign(kMain);
        if (!part) {
            part = TakeOverCrawler(kMain);
        }
        if (part) {
            rates_[kMain].Start(Clock::now());
            mainCut_ = false;  // a closing meant for the part before
            return part;
        }
        changedParts_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

std::optional<Span> ParallelFetch::Remaining(int id) const {
    std::lock_guard lock(mutex_);
    return plan_.Remaining(id);
}

std::size_t ParallelFetch::Write(int id, const char* data, std::size_t size) {
    std::int64_t at = 0;
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        const auto part = plan_.Remaining(id);
        if (changed_ || !part) {
            return 0;
        }
        at = part->first;
        count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(size), part->Length()));
    }
    // Outside the lock: the connections write apart parts at once. A part
    // shrinks only from its far end, by at least a piece, so these bytes
    // stay this connection's unless the whole rest was taken over, in which
    // case the new holder writes the same bytes again.
    if (count > 0) {
        file_.WriteAt(at, data, count);
    }
    std::lock_guard lock(mutex_);
    const std::int64_t accepted = plan_.Accept(id, static_cast<std::int64_t>(count));
    rates_[id].Add(Clock::now(), accepted);
    if (plan_.Complete()) {
        changedParts_.notify_all();
    }
    return static_cast<std::size_t>(accepted);
}

void ParallelFetch::BodyBegins(int id, bool newTry) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (id == kMain) {
        if (newTry) {
            IdHTTPxWorkBegin(session_, now);
            session_.ResumeOffset = plan_.OnDisk();
        }
    } else if (starting_.contains(id)) {
        // Its first byte came this long after it asked: its start-up on
        // the line lasts about as long again.
        startLatency_ = std::max(startLatency_, now - rates_[id].StartedAt());
        NotAwaitedLocked(id, now);
    }
}

// The measure of the helpers added together begins when the last of them
// brought its first byte, found nothing to fetch, or ended.
void ParallelFetch::NotAwaitedLocked(int id, Clock::time_point now) {
    if (starting_.erase(id) > 0 && starting_.empty() && controller_) {
        controller_->FirstByte(now, startLatency_);
    }
}

// Any connection's bytes: the window's numbers, bytes on disk over the
// time since the main connection's body began.
void ParallelFetch::Progress(HttpClient& client) {
    std::lock_guard lock(mutex_);
    IdHTTPxWork(session_, client, plan_.OnDisk() - session_.ResumeOffset, Clock::now(),
                setup_.separators);
}

// Bytes come in bursts from many servers (a rate limit is often kept per
// half second), so the controller is asked at a steady pace, not only when
// bytes arrive; the record is written on the same pace when due.
void ParallelFetch::Steer() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        int change = 0;
        const auto now = Clock::now();
        if (MayWiden()) {
            if (!controller_) {
                controller_.emplace(now, setup_.tuning);
            }
            ConnectionController::Sample sample;
            sample.onDisk = plan_.OnDisk();
            sample.remaining = plan_.Size() - sample.onDisk;
            sample.running = RunningLocked();
            sample.stalled = StalledLocked(now);
            for (const auto& [id, rate] : rates_) {
                if (const auto part = plan_.Remaining(id); part && part->Length() > 0) {
                    sample.flows.push_back({id, rate.StartedAt(), rate.Bytes(), part->Length()});
                }
            }
            change = controller_->Tick(now, sample);
        }
        const bool saveDue = ranged_ && now - savedAt_ >= kSaveInterval;
        lock.unlock();
        try {
            if (change > 0) {
                const int made = AddHelpers(change);
                std::lock_guard relock(mutex_);
                if (controller_ && made < change) {
                    controller_->Made(Clock::now(), made);
                }
            } else if (change < 0) {
                DropAdded(-change);
            }
            if (saveDue) {
                SaveRanges();
            }
        } catch (const std::exception&) {
            // Helpers are an extra: a record or a thread that cannot be made
            // now leaves the main connection as it is; the next turn tries again.
        }
        lock.lock();
        steering_.wait_for(lock, kSteerInterval);
    }
}

// Every connection with a part to fetch has asked and brought nothing for a
// while; the main connection waiting out a retry is not stalled.
bool ParallelFetch::StalledLocked(Clock::time_point now) const {
    if (session_.RetrySecondsLeft.load() > 0) {
        return false;
    }
    bool fetching = false;
    for (const auto& [id, rate] : rates_) {
        const auto part = plan_.Remaining(id);
        if (!part || part->Length() <= 0) {
            continue;
        }
        if (rate.Silence(now) < kStalledAfter) {
            return false;
        }
        fetching = true;
    }
    return fetching;
}

bool ParallelFetch::MayWiden() const {
    return setup_.tuning.cap > 1 && !closing_ && !changed_ && !rangesIgnored_ && !spaceShort_ &&
           rangesHonoured_ && asStored_ && validator_ && plan_.Size() > 0;
}

int ParallelFetch::RunningLocked() const {
    return 1 + static_cast<int>(std::count_if(helpers_.begin(), helpers_.end(), [](const auto& h) {
               return h->running && !h->quit.load();
           }));
}

int ParallelFetch::AddHelpers(int count) {
    // Held throughout, so that the file is not emptied between the record
    // that lists its parts and the helpers that write beyond them.
    std::lock_guard saving(saveMutex_);
    const auto free = FreeBytesIn(FolderOf(setup_.partialPath));
    if (free && *free < Size() - OnDisk() + kSpareBytes) {
        std::lock_guard lock(mutex_);
        spaceShort_ = true;  // one connection fills the disk as far as it goes
        return 0;
    }
    if (!Ranged()) {
        // The first byte beyond the plain beginning is near: the file may
        // have holes, and the record must list the parts before it lands.
        if (OnDisk() == 0) {
            return 0;
        }
        file_.AllowHoles();
        SaveRangesHolding();
    }
    std::vector<std::unique_ptr<Helper>> ended;
    int made = 0;
    {
        // The helpers of one step are all known before any of them can
        // bring a byte (each takes this lock first), so that the measure
        // waits for the slowest of them.
        std::lock_guard lock(mutex_);
        const auto split = std::stable_partition(helpers_.begin(), helpers_.end(),
                                                 [](const auto& h) { return h->running; });
        std::move(split, helpers_.end(), std::back_inserter(ended));
        helpers_.erase(split, helpers_.end());
        added_.clear();
        starting_.clear();
        startLatency_ = {};
        while (static_cast<int>(added_.size()) < count && MayWiden() && controller_ &&
               RunningLocked() < controller_->Cap()) {
            auto helper = std::make_unique<Helper>(nextId_, setup_.helperSettings);
            Helper& made = *helper;
            try {
                made.thread = std::thread([this, &made] { RunHelper(made); });
            } catch (const std::system_error&) {
                break;  // no thread to be had now: fewer helpers this time
            }
            helpers_.push_back(std::move(helper));
            added_.push_back(nextId_);
            starting_.insert(nextId_++);
        }
        made = static_cast<int>(added_.size());
        session_.Connections.store(RunningLocked());
    }
    for (auto& helper : ended) {
        helper->thread.join();
    }
    return made;
}

// Of the helpers added last, the ones that did not make the download faster.
void ParallelFetch::DropAdded(int count) {
    std::lock_guard lock(mutex_);
    for (auto id = added_.rbegin(); id != added_.rend() && count > 0; ++id) {
        for (auto& helper : helpers_) {
            if (helper->id == *id && helper->running && !helper->quit.load()) {
                helper->quit.store(true);
                helper->client.Abort();
                plan_.Release(helper->id);
                --count;
            }
        }
    }
    session_.Connections.store(RunningLocked());
}

void ParallelFetch::RunHelper(Helper& helper) {
    std::optional<std::chrono::seconds> retryAfter;
    bool failed = false;
    try {
        for (;;) {
            std::optional<Span> part;
            {
                std::unique_lock lock(mutex_);
                while (!helper.quit.load() && !changed_ && !closing_ && !plan_.Complete()) {
                    part = plan_.Assign(helper.id);
                    if (!part) {
                        part = TakeOverCrawler(helper.id);
                    }
                    if (part) {
                        break;
                    }
                    // Nothing left worth sharing: at hand while the others
                    // end their parts, to take over one that stalls.
                    NotAwaitedLocked(helper.id, Clock::now());
                    changedParts_.wait_for(lock, std::chrono::milliseconds(100));
                }
            }
            if (!part) {
                break;
            }
            FetchHelperPart(helper, *part);
        }
    } catch (const ProtocolError& error) {
        if (error.Status() == 412) {
            MarkChanged(-1);
        } else {
            failed = true;
            retryAfter = error.RetryAfter();
        }
    } catch (const FileChangedError&) {
        // every connection stops; the main one starts the file again
    } catch (const std::exception&) {
        failed = true;
    }
    {
        std::lock_guard lock(mutex_);
        plan_.Release(helper.id);
        rates_.erase(helper.id);
        helper.running = false;
        if (failed && !helper.quit.load() && controller_) {
            controller_->Refused(Clock::now(), retryAfter, RunningLocked());
        }
        NotAwaitedLocked(helper.id, Clock::now());
        session_.Connections.store(RunningLocked());
    }
    changedParts_.notify_all();
}

// One closed range, asked for only in the version that is on disk; nothing
// of an answer that fails the checks is written.
void ParallelFetch::FetchHelperPart(Helper& helper, Span part) {
    HttpClient& client = helper.client;
    KnownFile known;
    std::u16string url;
    {
        std::lock_guard lock(mutex_);
        known = {plan_.Size(), validator_};
        url = answeredUrl_;
    }
    client.SetRangeStart(part.first);
    client.SetRangeEnd(part.end - 1);
    client.SetIfMatch(known.validator);
    {
        std::lock_guard lock(mutex_);
        rates_[helper.id].Start(Clock::now());
    }
    client.onWorkBegin = [&] {
        const ResponseHead& head = client.LastResponse();
        switch (CheckPieceAnswer(head, client.ResponseContentLength(), part, known)) {
            case PieceVerdict::kWrite:
                BodyBegins(helper.id);
                return;
            case PieceVerdict::kChanged: {
                const auto range = ParseContentRange(head.Find("Content-Range").value_or(""));
                MarkChanged(range ? range->total : -1);
                throw FileChangedError();
            }
            case PieceVerdict::kRangesIgnored: {
                std::lock_guard lock(mutex_);
                rangesIgnored_ = true;
                break;
            }
            case PieceVerdict::kRefused:
                break;
        }
        throw BadResponseError("Server na souběžné spojení poslal jinou část souboru.");
    };
    client.onWork = [&](std::int64_t) { Progress(client); };
    PartWriter writer(*this, helper.id);
    try {
        client.Get(url, writer);
    } catch (const PartEnded&) {
        // its part was shortened or taken over: on to the next one
    } catch (const NetworkError&) {
        if (!helper.cut.exchange(false) || helper.quit.load()) {
            throw;
        }
        client.ResetAbort();
        if (helper.quit.load()) {
            client.Abort();  // a stop that came in between stays
        }
    }
}

void ParallelFetch::MarkChanged(std::int64_t newSize) {
    std::lock_guard lock(mutex_);
    changed_ = true;
    changedSize_ = newSize;
    for (auto& helper : helpers_) {
        helper->quit.store(true);
        helper->client.Abort();
    }
    if (setup_.mainClient) {
        setup_.mainClient->Abort();
    }
    changedParts_.notify_all();
}

// Near the end: the part of a connection that stalls or crawls, taken over
// by connection `id`, whose own rate shows it can do better.
std::optional<Span> ParallelFetch::TakeOverCrawler(int id) {
    const auto now = Clock::now();
    const double mine = rates_[id].Rate(now);
    std::vector<int> holders{kMain};
    for (const auto& helper : helpers_) {
        holders.push_back(helper->id);
    }
    for (const int other : holders) {
        const auto part = plan_.Remaining(other);
        if (other == id || !part || part->Length() <= 0) {
            continue;
        }
        const RateWindow& theirs = rates_[other];
        if (ShouldTakeOver(part->Length(), theirs.Rate(now), theirs.Silence(now), mine)) {
            const auto taken = plan_.TakeOver(id, other);
            CutLocked(other);
            return taken;
        }
    }
    return std::nullopt;
}

void ParallelFetch::CutLocked(int id) {
    if (id == kMain) {
        mainCut_ = true;
        if (setup_.mainClient) {
            setup_.mainClient->Abort();
        }
        return;
    }
    for (auto& helper : helpers_) {
        if (helper->id == id) {
            helper->cut.store(true);
            helper->client.Abort();
        }
    }
}

void ParallelFetch::StartAgain(std::int64_t size) {
    StopHelpers();
    JoinHelpers();
    // No record of the old parts may be written once the file is emptied.
    std::lock_guard saving(saveMutex_);
    {
        std::lock_guard lock(mutex_);
        file_.TruncateTo(0);
        plan_.Restart(kMain, size);
        validator_.reset();  // the new version is what the main connection sees next
        rangesHonoured_ = false;
        ranged_ = false;
        changed_ = false;
        closing_ = false;
        mainCut_ = false;
        controller_.reset();
        rates_.clear();
    }
    ForgetRecord(setup_.partialPath);
}

bool ParallelFetch::Changed() const {
    std::lock_guard lock(mutex_);
    return changed_;
}

std::int64_t ParallelFetch::ChangedSize() const {
    std::lock_guard lock(mutex_);
    return changedSize_;
}

bool ParallelFetch::TakeMainCut() {
    std::lock_guard lock(mutex_);
    return std::exchange(mainCut_, false);
}

void ParallelFetch::StopHelpers() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (auto& helper : helpers_) {
        helper->quit.store(true);
        helper->client.Abort();
        plan_.Release(helper->id);
    }
    session_.Connections.store(RunningLocked());
    changedParts_.notify_all();
}

void ParallelFetch::JoinHelpers() {
    std::vector<std::unique_ptr<Helper>> helpers;
    {
        std::lock_guard lock(mutex_);
        helpers.swap(helpers_);
    }
    for (auto& helper : helpers) {
        helper->thread.join();
    }
}

void ParallelFetch::Finish() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    steering_.notify_all();
    if (steerer_.joinable()) {
        steerer_.join();
    }
    StopHelpers();
    JoinHelpers();
    if (Ranged()) {
        SaveRanges();
    }
}

// The parts on disk as they are now, claimed only once the file's bytes
// up to then are flushed.
void ParallelFetch::SaveRanges() {
    std::lock_guard saving(saveMutex_);
    SaveRangesHolding();
}

void ParallelFetch::SaveRangesHolding() {
    PartialRecord record;
    {
        std::lock_guard lock(mutex_);
        record = {Utf16ToUtf8(url_), plan_.Size(), validator_, plan_.OnDiskRanges()};
    }
    if (record.ranges.empty()) {
        return;  // nothing to claim: the record that stands claims nothing either
    }
    file_.Flush();
    SaveRecord(setup_.partialPath, record);
    std::lock_guard lock(mutex_);
    ranged_ = true;
    savedAt_ = Clock::now();
}

bool ParallelFetch::Complete() const {
    std::lock_guard lock(mutex_);
    return plan_.Complete();
}

std::int64_t ParallelFetch::OnDisk() const {
    std::lock_guard lock(mutex_);
    return plan_.OnDisk();
}

std::int64_t ParallelFetch::Size() const {
    std::lock_guard lock(mutex_);
    return plan_.Size();
}

bool ParallelFetch::Ranged() const {
    std::lock_guard lock(mutex_);
    return ranged_;
}

}  // namespace vrbolan
