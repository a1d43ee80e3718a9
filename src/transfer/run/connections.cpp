#include "transfer/run/connections.h"

#include <algorithm>
#include <system_error>

#include "platform/errors.h"
#include "platform/os/file_ops.h"
#include "session/download_session.h"
#include "transfer/disk/partial_file.h"
#include "transfer/run/connection.h"
#include "transfer/run/helper_policy.h"
#include "transfer/run/progress_metering.h"

namespace vrbolan {
namespace {

using Clock = std::chrono::steady_clock;

// Room left on the disk beyond the bytes still to come, before going wide.
constexpr std::int64_t kSpareBytes = 16 << 20;
constexpr auto kSteerInterval = std::chrono::milliseconds(20);
// How often a connection without a part looks again for one to take over:
// soon after a burst ends, where a server sends in bursts.
constexpr auto kPartWait = std::chrono::milliseconds(10);
// Some servers take more connections than they serve and leave the others
// without an answer; a helper that brought nothing for this long since it
// asked counts as refused.
constexpr auto kUnansweredAfter = std::chrono::seconds(5);

std::u16string FolderOf(const std::u16string& path) {
    const auto slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? u"." : path.substr(0, slash + 1);
}

}  // namespace

struct Connections::Helper {
    Helper(int id, const HttpClientSettings& settings) : id(id), client(settings) {}
    const int id;
    HttpClient client;
    std::thread thread;
    std::atomic<bool> quit{false};        // stops for good
    std::atomic<bool> unanswered{false};  // given up as refused
    bool running = true;                  // under the mutex
};

Connections::Connections(DownloadSession& session, Setup setup, PartialFile& file, RangePlan plan)
    : session_(session), setup_(std::move(setup)), file_(file), plan_(std::move(plan)) {
    if (setup_.firstClient) {
        setup_.firstClient->ResetAbort();  // a stop of an earlier run ended its last request
    }
    session_.TransferredTotal.store(plan_.OnDisk());
    session_.Connections.store(1);
    file_.TrackParts([this] {
        std::lock_guard lock(mutex_);
        return plan_.OnDiskRanges();
    });
    steerer_ = std::thread([this] { Steer(); });
}

Connections::~Connections() {
    Finish();
    // A last record of what is on disk now; not for a whole file, whose
    // bytes its run flushes for the final name that comes next and whose
    // record then goes. Should the file keep its partial name, its record
    // claims what was flushed by the last vouch, and the next run fetches
    // the rest.
    file_.StopVouching(!Complete());
    file_.TrackParts({});
    session_.Connections.store(0);
}

void Connections::SetVersion(HttpUrl answeredUrl, std::optional<std::string> validator,
                             bool rangesHonoured, bool asStored) {
    std::lock_guard lock(mutex_);
    answeredUrl_ = std::move(answeredUrl);
    validator_ = std::move(validator);
    rangesHonoured_ = rangesHonoured;
    asStored_ = asStored;
}

void Connections::SetSize(std::int64_t size) {
    std::lock_guard lock(mutex_);
    plan_.SetSize(size);
    PublishSize(session_, size);
}

Connections::HelperView Connections::ForHelpers() const {
    std::lock_guard lock(mutex_);
    return {answeredUrl_, validator_, plan_.Size()};
}

std::optional<Span> Connections::TakePart(int id, HttpClient& client,
                                          const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    while (!plan_.Complete() && !stop()) {
        auto part = plan_.Assign(id);
        if (!part) {
            part = TakeOverCrawler(id);
        }
        if (part) {
            rates_[id].Start(Clock::now());
            // A closing meant for the part before, which may have ended
            // otherwise (its last bytes written, a wait before a retry).
            SpendCutLocked(id, client, stop);
            return part;
        }
        // Nothing left worth sharing: at hand while the others end their
        // parts, to take over one that stalls.
        NotAwaitedLocked(id, Clock::now());
        changedParts_.wait_for(lock, kPartWait);
    }
    return std::nullopt;
}

std::optional<Span> Connections::Remaining(int id) const {
    std::lock_guard lock(mutex_);
    return plan_.Remaining(id);
}

void Connections::Write(int id, const char* data, std::size_t size, std::int64_t bodyEnd) {
    std::int64_t at = 0;
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        const auto part = plan_.Remaining(id);
        if (!part) {
            throw PartEnded();
        }
        at = part->first;
        const auto length = static_cast<std::int64_t>(size);
        if (bodyEnd >= 0 && at + length > bodyEnd && part->end >= bodyEnd) {
            throw NetworkError("Server poslal víc dat, než ohlásil.");
        }
        count = static_cast<std::size_t>(std::min(length, part->Length()));
    }
    // Outside the lock: the connections write apart parts at once. A part
    // shrinks only from its far end, by at least a piece, so these bytes
    // stay this connection's unless the whole rest was taken over, in which
    // case the new holder writes the same bytes again.
    if (count > 0) {
        file_.WriteAt(at, data, count);
    }
    std::unique_lock lock(mutex_);
    const std::int64_t accepted = plan_.Accept(id, static_cast<std::int64_t>(count));
    rates_[id].Add(Clock::now(), accepted);
    if (plan_.Complete()) {
        changedParts_.notify_all();
    }
    const auto left = plan_.Remaining(id);
    const bool partDone = !left || left->Length() == 0;
    const bool answerGoesOn = bodyEnd < 0 || at + accepted < bodyEnd;
    if (!partDone || !answerGoesOn) {
        if (accepted < static_cast<std::int64_t>(size)) {
            throw PartEnded();
        }
        return;
    }
    // Its answer runs on into the part of a connection that has brought
    // nothing of it yet (one that is still starting, or that its server
    // does not answer), or into bytes nobody holds: these bytes are here
    // now, so this connection goes on with them, and the other is closed
    // and asks anew.
    if (const auto from = plan_.RunOn(id)) {
        if (*from != RangePlan::kFreePart) {
            CutLocked(*from);
        }
        lock.unlock();
        if (accepted < static_cast<std::int64_t>(size)) {
            Write(id, data + accepted, size - static_cast<std::size_t>(accepted), bodyEnd);
        }
        return;
    }
    // The part ends before the answer does: the request ends here, rather
    // than waiting for bytes that are not this connection's (a server that
    // sends in bursts may send them only a period later).
    throw PartEnded();
}

void Connections::BodyBegins(int id, bool newTry) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (newTry && id == kFirst) {
        IdHTTPxWorkBegin(session_, now);
        session_.ResumeOffset = plan_.OnDisk();
    } else if (starting_.contains(id)) {
        // Its first byte came this long after it asked: its start-up on
        // the line lasts about as long again.
        startLatency_ = std::max(startLatency_, now - rates_[id].StartedAt());
        NotAwaitedLocked(id, now);
    }
}

// The measure of the helpers added together begins when the last of them
// brought its first byte, found nothing to fetch, or ended.
void Connections::NotAwaitedLocked(int id, Clock::time_point now) {
    if (starting_.erase(id) > 0 && starting_.empty() && controller_) {
        controller_->FirstByte(now, startLatency_);
    }
}

// Any connection's bytes: the window's numbers, bytes on disk over the
// time since the first connection's body began.
void Connections::Progress(HttpClient& client) {
    std::lock_guard lock(mutex_);
    IdHTTPxWork(session_, client, plan_.OnDisk() - session_.ResumeOffset, Clock::now(),
                setup_.separators);
}

void Connections::EndsAt(std::int64_t size) {
    std::lock_guard lock(mutex_);
    plan_.SetSize(size);
    changedParts_.notify_all();
}

// Bytes come in bursts from many servers (a rate limit is often kept per
// half second), so the controller is asked at a steady pace, not only when
// bytes arrive.
void Connections::Steer() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        int change = 0;
        const auto now = Clock::now();
        GiveUpUnansweredLocked(now);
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
                    sample.flows.push_back(ConnectionController::FlowOf(id, rate, part->Length()));
                }
            }
            change = controller_->Tick(now, sample);
        }
        lock.unlock();
        if (change > 0) {
            const int made = AddHelpers(change);
            std::lock_guard relock(mutex_);
            if (controller_ && made < change) {
                controller_->Made(Clock::now(), made);
            }
        } else if (change < 0) {
            DropAdded(-change);
        }
        lock.lock();
        steering_.wait_for(lock, kSteerInterval);
    }
}

void Connections::GiveUpUnansweredLocked(Clock::time_point now) {
    for (auto& helper : helpers_) {
        const auto rate = rates_.find(helper->id);
        const auto part = plan_.Remaining(helper->id);
        if (helper->running && !helper->quit.load() && !helper->unanswered.load() &&
            rate != rates_.end() && part && part->Length() > 0 && rate->second.Bytes() == 0 &&
            now - rate->second.StartedAt() >= kUnansweredAfter) {
            helper->unanswered.store(true);
            helper->client.Abort();
        }
    }
}

// Every connection with a part to fetch has asked and brought nothing for a
// while; the first connection waiting out a retry is not stalled.
bool Connections::StalledLocked(Clock::time_point now) const {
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

bool Connections::MayWiden() const {
    return setup_.tuning.cap > 1 && !stopped_ && !closing_ && !helpersOff_ && !spaceShort_ &&
           rangesHonoured_ && asStored_ && validator_ && plan_.Size() > 0;
}

int Connections::RunningLocked() const {
    return 1 + static_cast<int>(std::count_if(helpers_.begin(), helpers_.end(), [](const auto& h) {
               return h->running && !h->quit.load();
           }));
}

int Connections::AddHelpers(int count) {
    const auto free = FreeBytesIn(FolderOf(file_.Path()));
    std::vector<std::unique_ptr<Helper>> ended;
    int made = 0;
    {
        // The helpers of one step are all known before any of them can
        // bring a byte (each takes this lock first), so that the measure
        // waits for the slowest of them.
        std::lock_guard lock(mutex_);
        if (free && *free < plan_.Size() - plan_.OnDisk() + kSpareBytes) {
            spaceShort_ = true;  // one connection fills the disk as far as it goes
            return 0;
        }
        if (!holes_) {
            holes_ = true;
            file_.AllowHoles();  // parts far ahead of the rest need not be written twice
        }
        const auto split = std::stable_partition(helpers_.begin(), helpers_.end(),
                                                 [](const auto& h) { return h->running; });
        std::move(split, helpers_.end(), std::back_inserter(ended));
        helpers_.erase(split, helpers_.end());
        made = MakeHelpersLocked(count);
    }
    for (auto& helper : ended) {
        helper->thread.join();
    }
    return made;
}

// Up to `count` helpers, as the controller's cap allows at this moment.
int Connections::MakeHelpersLocked(int count) {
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
    // Split before any of them asks, so that none asks for what a later
    // one of them takes: each takes its part up (or one as good) as it asks.
    plan_.AssignTogether(added_);
    session_.Connections.store(RunningLocked());
    return static_cast<int>(added_.size());
}

// Of the helpers added last, the ones that did not make the download faster.
void Connections::DropAdded(int count) {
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

void Connections::RunHelper(Helper& helper) {
    std::optional<std::chrono::seconds> retryAfter;
    bool failed = false;
    const auto stop = [this, &helper] {
        return helper.quit.load() || helper.unanswered.load() || stopped_.load() ||
               closing_.load() || helpersOff_.load();
    };
    try {
        HelperPolicy policy(*this);
        Connection(*this, helper.id, helper.client, policy).Run(stop);
    } catch (const ProtocolError& error) {
        if (error.Status() == 412) {
            HelpersOff();  // the server has another version than the one on disk
        } else {
            failed = true;
            retryAfter = error.RetryAfter();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    {
        std::lock_guard lock(mutex_);
        plan_.Release(helper.id);
        rates_.erase(helper.id);
        helper.running = false;
        if ((failed || helper.unanswered.load()) && !helper.quit.load() && controller_) {
            controller_->Refused(Clock::now(), retryAfter, RunningLocked());
        }
        NotAwaitedLocked(helper.id, Clock::now());
        session_.Connections.store(RunningLocked());
    }
    changedParts_.notify_all();
}

// Near the end: the part of a connection that stalls or crawls, taken over
// by connection `id`, whose own rate shows it can do better.
std::optional<Span> Connections::TakeOverCrawler(int id) {
    const auto now = Clock::now();
    const double mine = rates_[id].Rate(now);
    std::vector<int> holders{kFirst};
    for (const auto& helper : helpers_) {
        holders.push_back(helper->id);
    }
    for (const int other : holders) {
        const auto part = plan_.Remaining(other);
        const auto rate = rates_.find(other);
        // A helper given its part with the others of its step has not asked yet.
        if (other == id || !part || part->Length() <= 0 || rate == rates_.end()) {
            continue;
        }
        const RateWindow& theirs = rate->second;
        const RateWindow::Pausing pausing = theirs.Pauses(now);
        const RunningPart running{
            part->Length(),
            theirs.Rate(now),
            theirs.Silence(now),
            pausing.longest,
            pausing.usual,
            std::chrono::duration_cast<std::chrono::milliseconds>(now - theirs.StartedAt())};
        if (ShouldTakeOver(running, mine)) {
            const auto taken = plan_.TakeOver(id, other);
            CutLocked(other);
            return taken;
        }
    }
    return std::nullopt;
}

void Connections::CutLocked(int id) {
    cut_.insert(id);
    if (id == kFirst) {
        if (setup_.firstClient) {
            setup_.firstClient->Abort();
        }
        return;
    }
    for (auto& helper : helpers_) {
        if (helper->id == id) {
            helper->client.Abort();
        }
    }
}

bool Connections::Reopen(int id, HttpClient& client, const std::function<bool()>& stop) {
    std::lock_guard lock(mutex_);
    return SpendCutLocked(id, client, stop);
}

bool Connections::SpendCutLocked(int id, HttpClient& client, const std::function<bool()>& stop) {
    if (cut_.erase(id) == 0) {
        return false;
    }
    // A stop aborts under this lock too: it is either seen here, or comes
    // after and aborts again.
    if (!stopped_.load() && !stop()) {
        client.ResetAbort();
    }
    return true;
}

void Connections::StartAgain(std::int64_t size) {
    StopHelpers();
    JoinHelpers();
    file_.Empty([&] {
        std::lock_guard lock(mutex_);
        plan_.Restart(kFirst, size);
        PublishSize(session_, size);
        session_.ResumeOffset = 0;
        session_.TransferredTotal.store(0);
        validator_.reset();  // the new version is what the first connection sees next
        rangesHonoured_ = false;
        closing_ = false;
        cut_.clear();
        controller_.reset();
        rates_.clear();
    });
}

void Connections::HelpersOff() {
    std::lock_guard lock(mutex_);
    helpersOff_ = true;
    StopHelpersLocked();
}

void Connections::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (setup_.firstClient) {
        setup_.firstClient->Abort();
    }
    StopHelpersLocked();
}

void Connections::StopHelpers() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    StopHelpersLocked();
}

void Connections::StopHelpersLocked() {
    for (auto& helper : helpers_) {
        helper->quit.store(true);
        helper->client.Abort();
        plan_.Release(helper->id);
    }
    session_.Connections.store(RunningLocked());
    changedParts_.notify_all();
}

void Connections::JoinHelpers() {
    std::vector<std::unique_ptr<Helper>> helpers;
    {
        std::lock_guard lock(mutex_);
        helpers.swap(helpers_);
    }
    for (auto& helper : helpers) {
        helper->thread.join();
    }
}

void Connections::Finish() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    steering_.notify_all();
    if (steerer_.joinable()) {
        try {
            steerer_.join();
        } catch (const std::system_error&) {
            // Seen under Wine: a thread that has already ended is "no such
            // process" to join; letting it go is all that is left to do.
            steerer_.detach();
        }
    }
    StopHelpers();
    JoinHelpers();
}

bool Connections::Complete() const {
    std::lock_guard lock(mutex_);
    return plan_.Complete();
}

std::int64_t Connections::OnDisk() const {
    std::lock_guard lock(mutex_);
    return plan_.OnDisk();
}

std::int64_t Connections::Size() const {
    std::lock_guard lock(mutex_);
    return plan_.Size();
}

}  // namespace vrbolan
