// How many connections one download holds, on a virtual clock, with bytes
// arriving as servers send them: a period's worth at once when a request
// comes and then each period (as nginx's per-connection limit does, per
// second or per half second), or evenly; over a line that carries all of it
// or only so much, shared fairly among the connections that have bytes
// waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "transfer/rules/arrival_history.h"
#include "transfer/rules/connection_controller.h"
#include "transfer/rules/rate_window.h"

namespace vrbolan {
namespace {

using Ms = std::chrono::milliseconds;
using Time = ConnectionController::Time;
constexpr double kMiB = 1 << 20;

enum class Pacing { kSecondBursts, kHalfSecondBursts, kEven };

struct Server {
    double perConnection = 0.0;  // bytes/s; 0: none
    Pacing pacing = Pacing::kEven;
    double line = 1e9;      // bytes/s the line carries: 1 GB/s is loopback's
    int refusesBeyond = 0;  // how many it answers at once; 0: any
    std::optional<std::chrono::seconds> retryAfter;
    // The rate each connection gets when more than this many run (0: none):
    // a server that slows them all down beyond a count.
    int crowdedBeyond = 0;
    double crowdedRate = 0.0;
    std::chrono::milliseconds slowToAnswer{5};  // how long a new connection waits for its answer
    // A new connection's window starts at 32 KiB and doubles every 25 ms, as
    // TCP's slow start does at a 50 ms round trip: what it may have been sent
    // by then bounds what the server lets go of.
    bool slowStart = false;
    // The first connection brings nothing for `firstSilentFor` from
    // `firstSilentAt` after the start, as a loss on a full line makes it.
    std::chrono::milliseconds firstSilentAt{0};
    std::chrono::milliseconds firstSilentFor{0};
    std::chrono::milliseconds secondSilentAt{0};  // and as long again from here (0: once)
    double firstRate = 0.0;                       // the first connection's limit, where it differs
};

// One download against `server`, a millisecond at a time, with the
// controller asked every 20 ms as the program asks it.
class Download {
  public:
    explicit Download(Server server, double size = 4096 * kMiB,
                      ConnectionController::Tuning tuning = {})
        : server_(server), size_(size), controller_(Time{}, tuning) {
        Open(1);
    }

    // Runs until `at` seconds after the start.
    void RunUntil(double at) {
        while (now_ < Time{} + Ms(static_cast<int>(at * 1000))) {
            now_ += Ms(1);
            Serve();
            if ((now_ - Time{}) % Ms(20) == Ms(0)) {
                Ask();
            }
        }
    }

    int Running() const { return static_cast<int>(connections_.size()); }
    // The newest connections end on their own (their parts are done).
    void End(int count) {
        for (int i = 0; i < count; ++i) {
            connections_.pop_back();
        }
    }
    // The most connections at once from `from` seconds on, at the ticks.
    int Most(double from = 0.0) const {
        int most = 0;
        for (const auto& [at, running] : counts_) {
            most = at >= from ? std::max(most, running) : most;
        }
        return most;
    }
    int Refusals() const { return refusals_; }
    const std::vector<std::pair<double, int>>& Changes() const { return changes_; }
    ConnectionController& Controller() { return controller_; }
    bool mayStall = true;     // false: as while the main connection waits out a retry
    bool mainStalls = false;  // the first connection never brings a byte
    // Each request asks for this much; once it came, the connection asks
    // again (0: each asks for the rest of the file).
    double partBytes = 0.0;

  private:
    struct Connection {
        int id;
        Time asked;
        double released = 0.0;   // what the server let go of so far
        double delivered = 0.0;  // what came over the line
        bool answered = false;
        double total = 0.0;  // what came over all its requests
    };
    // The first connection's request comes after the size query, on a
    // connection the server has already answered.
    Ms Latency(const Connection& c) const { return c.id == 0 ? Ms(5) : server_.slowToAnswer; }

    double Rate(const Connection& c) const {
        if (server_.crowdedBeyond > 0 && Running() > server_.crowdedBeyond) {
            return server_.crowdedRate;
        }
        return c.id == 0 && server_.firstRate > 0 ? server_.firstRate : server_.perConnection;
    }

    void Open(int count) {
        for (int i = 0; i < count; ++i) {
            connections_.push_back({nextId_++, now_});
            awaited_.push_back(connections_.back().id);
        }
        stepAt_ = now_;
    }

    // The server answers new requests (or refuses them), lets bytes go as
    // its pacing says, and the line carries what it can, shared fairly.
    void Serve() {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            Connection& c = connections_[i];
            if (!c.answered && now_ - c.asked >= Latency(c)) {
                c.answered = true;
                if (server_.refusesBeyond > 0 && static_cast<int>(i) >= server_.refusesBeyond) {
                    const int id = c.id;
                    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
                    ++refusals_;
                    controller_.Refused(now_, server_.retryAfter, Running());
                    Awaited(id);
                    --i;
                    continue;
                }
            }
            if (c.answered && !(mainStalls && c.id == 0)) {
                Release(c);
            }
        }
        double capacity = server_.line / 1000.0;
        std::vector<Connection*> waiting;
        const auto since = now_ - Time{};
        const auto silentFrom = [&](std::chrono::milliseconds at) {
            return at > Ms(0) && since >= at && since < at + server_.firstSilentFor;
        };
        const bool firstSilent =
            silentFrom(server_.firstSilentAt) || silentFrom(server_.secondSilentAt);
        for (Connection& c : connections_) {
            if (c.released > c.delivered && !(firstSilent && c.id == 0)) {
                waiting.push_back(&c);
            }
        }
        std::sort(waiting.begin(), waiting.end(), [](const Connection* a, const Connection* b) {
            return a->released - a->delivered < b->released - b->delivered;
        });
        for (std::size_t i = 0; i < waiting.size() && onDisk_ < size_; ++i) {
            Connection& c = *waiting[i];
            const double share = capacity / static_cast<double>(waiting.size() - i);
            const double part = partBytes > 0.0 ? partBytes - c.delivered : size_;
            const double carried =
                std::min({share, c.released - c.delivered, size_ - onDisk_, part});
            c.delivered += carried;
            c.total += carried;
            onDisk_ += carried;
            capacity -= carried;
            if (c.delivered > 0) {
                Awaited(c.id);
            }
            if (partBytes > 0.0 && carried == part) {
                c = Connection{.id = c.id, .asked = now_, .total = c.total};
            }
        }
    }

    void Release(Connection& c) {
        Pace(c);
        if (server_.slowStart) {
            const double since = std::chrono::duration<double>(now_ - c.asked - Latency(c)).count();
            c.released = std::min(c.released, 32768.0 * (std::exp2(since / 0.025) - 1.0));
        }
    }

    void Pace(Connection& c) {
        const double rate = Rate(c);
        if (rate <= 0.0) {
            c.released = size_;
            return;
        }
        const auto since = now_ - c.asked - Latency(c);
        if (server_.pacing == Pacing::kEven) {
            c.released = rate * std::chrono::duration<double>(since).count();
            return;
        }
        const Ms period = server_.pacing == Pacing::kSecondBursts ? Ms(1000) : Ms(500);
        const auto periods = since / period + 1;
        const double each = rate * std::chrono::duration<double>(period).count();
        c.released = std::max(c.released, static_cast<double>(periods) * each);
    }

    // The connections of the last step have all answered: their first byte
    // or their refusal.
    void Awaited(int id) {
        const auto at = std::find(awaited_.begin(), awaited_.end(), id);
        if (at == awaited_.end()) {
            return;
        }
        awaited_.erase(at);
        if (awaited_.empty()) {
            controller_.FirstByte(now_, now_ - stepAt_);
        }
    }

    void Ask() {
        if (onDisk_ >= size_) {
            return;  // the download is over
        }
        ConnectionController::Sample sample;
        sample.onDisk = static_cast<std::int64_t>(onDisk_);
        sample.remaining = static_cast<std::int64_t>(size_ - onDisk_);
        sample.running = Running();
        bool silent = true;
        for (const Connection& c : connections_) {
            // Each holds an even share of what is left.
            sample.flows.push_back({c.id, c.asked, static_cast<std::int64_t>(c.delivered),
                                    sample.remaining / sample.running,
                                    static_cast<std::int64_t>(c.total)});
            silent = silent && c.delivered == lastSeen_[c.id];
            lastSeen_[c.id] = c.delivered;
        }
        silentSince_ = silent ? silentSince_ : now_;
        sample.stalled = mayStall && now_ - silentSince_ >= kStalledAfter;
        const int change = controller_.Tick(now_, sample);
        if (change > 0) {
            Open(change);
        } else if (change < 0) {
            End(-change);
        }
        const double at = std::chrono::duration<double>(now_ - Time{}).count();
        if (change != 0) {
            changes_.emplace_back(at, change);
        }
        counts_.emplace_back(at, Running());
    }

    Server server_;
    double size_;
    ConnectionController controller_;
    Time now_{};
    std::vector<Connection> connections_;
    std::vector<int> awaited_;
    Time stepAt_{};
    int nextId_ = 0;
    double onDisk_ = 0.0;
    std::map<int, double> lastSeen_;
    Time silentSince_{};
    std::vector<std::pair<double, int>> changes_;
    std::vector<std::pair<double, int>> counts_;
    int refusals_ = 0;
};

std::string Describe(const std::vector<std::pair<double, int>>& changes) {
    std::string text;
    for (const auto& [at, change] : changes) {
        text += (change > 0 ? " +" : " ") + std::to_string(change) + " at " +
                std::to_string(at).substr(0, 5) + " s;";
    }
    return text;
}

std::string Name(Pacing pacing) {
    switch (pacing) {
        case Pacing::kSecondBursts:
            return "a second's worth each second";
        case Pacing::kHalfSecondBursts:
            return "half a second's worth each half second";
        case Pacing::kEven:
            return "evenly";
    }
    return "";
}

TEST(ConnectionController, HoldsWhatTheServerAndTheLineAllow) {
    struct Case {
        double perConnection;  // MiB/s
        Pacing pacing;
        double line;  // MB/s; 0: loopback
        int refusesBeyond;
        int after1, after3, after10;
    };
    const Case cases[] = {
        // Each connection limited, the line free: the first connection's
        // opening burst came far faster than its rate, so eight at once;
        // their openings came as fast as the first one's, so sixteen.
        {0.5, Pacing::kSecondBursts, 0, 0, 16, 16, 16},
        {1, Pacing::kSecondBursts, 0, 0, 16, 16, 16},
        {4, Pacing::kSecondBursts, 0, 0, 16, 16, 16},
        {0.5, Pacing::kHalfSecondBursts, 0, 0, 16, 16, 16},
        {1, Pacing::kHalfSecondBursts, 0, 0, 16, 16, 16},
        {4, Pacing::kHalfSecondBursts, 0, 0, 16, 16, 16},
        // Evenly paced, nothing tells of the line: one more, then eight,
        // then sixteen, each once the ones added last started as the first
        // one did alone.
        {0.5, Pacing::kEven, 0, 0, 16, 16, 16},
        {1, Pacing::kEven, 0, 0, 16, 16, 16},
        {4, Pacing::kEven, 0, 0, 16, 16, 16},
        // Behind a 10 MB/s line: as many as fill it (sixteen at 0.5 MiB/s,
        // ten at 1 MiB/s, three at 4 MiB/s). Where a count shows more, the
        // step is still being judged or one more is being tried again. At
        // 4 MiB/s in bursts, the four opened at once keep a backlog that
        // the line never clears: they look like four sharing a line that
        // one fills, and go; the first one alone again falls silent
        // between its server's bursts, twice, and they come back.
        {0.5, Pacing::kSecondBursts, 10, 0, 8, 16, 16},
        {1, Pacing::kSecondBursts, 10, 0, 8, 16, 11},
        {4, Pacing::kSecondBursts, 10, 0, 4, 4, 5},
        {0.5, Pacing::kHalfSecondBursts, 10, 0, 8, 16, 16},
        {1, Pacing::kHalfSecondBursts, 10, 0, 8, 10, 10},
        {4, Pacing::kHalfSecondBursts, 10, 0, 4, 4, 5},
        {0.5, Pacing::kEven, 10, 0, 16, 16, 16},
        {1, Pacing::kEven, 10, 0, 16, 10, 10},
        {4, Pacing::kEven, 10, 0, 4, 3, 4},
        // A server that answers two or six at once.
        {1, Pacing::kSecondBursts, 0, 2, 2, 2, 2},
        {1, Pacing::kSecondBursts, 0, 6, 6, 6, 6},
        {4, Pacing::kEven, 0, 2, 2, 2, 2},
        {4, Pacing::kEven, 0, 6, 6, 6, 6},
        {0.5, Pacing::kHalfSecondBursts, 10, 6, 6, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.perConnection).substr(0, 3) + " MiB/s " + Name(c.pacing) +
                     ", line " + (c.line > 0 ? std::to_string(static_cast<int>(c.line)) : "free") +
                     ", answers " + std::to_string(c.refusesBeyond));
        Server server;
        server.perConnection = c.perConnection * kMiB;
        server.pacing = c.pacing;
        server.line = c.line > 0 ? c.line * 1e6 : 1e9;
        server.refusesBeyond = c.refusesBeyond;
        Download download(server);
        download.RunUntil(1);
        const int after1 = download.Running();
        download.RunUntil(3);
        const int after3 = download.Running();
        download.RunUntil(10);
        EXPECT_EQ((std::vector<int>{after1, after3, download.Running()}),
                  (std::vector<int>{c.after1, c.after3, c.after10}))
            << Describe(download.Changes());
    }
}

// On a free line, a connection paced by its server is plain once a silence
// followed its opening burst: eight go at once then, not when one
// connection's rate is known, and sixteen once those eight started as it
// did, not when the first one is a quarter of a second old. Bytes that
// come evenly show no opening and nothing of the line.
TEST(ConnectionController, GoesWideOnceTheOpeningEnds) {
    for (const Pacing pacing : {Pacing::kSecondBursts, Pacing::kHalfSecondBursts}) {
        for (const double rate : {0.5, 1.0, 4.0}) {
            SCOPED_TRACE(std::to_string(rate).substr(0, 3) + " MiB/s " + Name(pacing));
            Server server;
            server.perConnection = rate * kMiB;
            server.pacing = pacing;
            Download download(server);
            // The opening comes at 5 ms; its silence is plain 100 ms later.
            download.RunUntil(0.14);
            EXPECT_EQ(download.Running(), 8) << Describe(download.Changes());
            download.RunUntil(0.22);
            EXPECT_EQ(download.Running(), 16) << Describe(download.Changes());
        }
    }
    // Bytes that come evenly show no opening: one more first, also where
    // the parts have room for only a few.
    Server even;
    even.perConnection = 1.25 * kMiB;
    Download small(even, 4 * kMiB);
    small.RunUntil(1);
    ASSERT_FALSE(small.Changes().empty());
    EXPECT_EQ(small.Changes()[0].second, 1) << Describe(small.Changes());
}

// Where more connections would not make it faster, it stays on one: a
// line one connection fills (the three opened at once go again, then it
// tries one more now and then, in seconds, and drops it again), loopback,
// which one connection fills in a second, and downloads too small or too
// short to share.
TEST(ConnectionController, StaysOnOneWhereMoreDoNotPay) {
    Server filled;
    filled.line = 10e6;
    Download line(filled);
    line.RunUntil(30);
    EXPECT_EQ(line.Running(), 1);
    const auto& changes = line.Changes();
    ASSERT_GE(changes.size(), 6u) << "tried again within seconds:" << Describe(changes);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].second, (i % 2 == 0 ? 1 : -1) * (i < 2 ? 3 : 1)) << Describe(changes);
        if (i % 2 == 0 && i > 0) {
            const double rested = changes[i].first - changes[i - 1].first;
            EXPECT_GE(rested, 1.9) << Describe(changes);
            EXPECT_LE(rested, 8.1) << Describe(changes);
        }
    }

    struct Case {
        const char* name;
        double size;
        double perConnection;  // MiB/s; 0: as fast as loopback
    };
    const Case cases[] = {
        {"1 GiB from loopback", 1024 * kMiB, 0},
        {"about a second left", 5 * kMiB, 4},
        {"long, but under two pieces", 2 * kMiB - 1, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.perConnection = c.perConnection * kMiB;
        Download download(server, c.size);
        download.RunUntil(20);
        EXPECT_EQ(download.Changes().size(), 0u) << Describe(download.Changes());
    }
    // Three seconds' worth from one connection is worth sharing.
    Server limited;
    limited.perConnection = 4 * kMiB;
    Download shared(limited, 12 * kMiB);
    shared.RunUntil(1);
    EXPECT_GT(shared.Most(), 1);
}

// A download that the first connection's start shows long gets three more
// connections at once, before its opening burst has ended: a line that
// servers' bursts would leave idle fills sooner. Where the four share a
// line that one fills, the three go again once an opening would have ended;
// where two fill it, two stay, and a third is tried. A line reached through
// a slow start shows no rate of one connection alone: four sharing it look
// like four limited on their own: two stay, and one more is tried again.
// Four that each send a second's worth at once behind the line keep a
// backlog it never clears: one stays until more are tried again.
TEST(ConnectionController, AddsSeveralAtOnceToALongDownload) {
    struct Case {
        const char* name;
        double perConnection;  // MiB/s; 0: none
        Pacing pacing;
        double line;  // MB/s
        bool slowStart;
        int after1_5, after10, most;  // connections after 1.5 and 10 s, and at any time
        std::chrono::milliseconds firstSilentAt{0}, firstSilentFor{0};
        double partMiB = 0;  // each request's; 0: the rest of the file
    };
    const Case cases[] = {
        {"a line one connection fills", 0, Pacing::kEven, 10, false, 1, 1, 4},
        {"the same line reached through a slow start", 0, Pacing::kEven, 10, true, 2, 3, 4},
        // A loss silences it once while it is alone again: its server does
        // not pace it, and the three are not brought back (the silence makes
        // its own rate look lower, and one more is kept once tried).
        {"a line one connection fills, silent once after", 0, Pacing::kEven, 10, false, 1, 2, 4,
         Ms(1500), Ms(300)},
        {"a line two connections fill", 4, Pacing::kEven, 6, false, 2, 3, 4},
        // Their openings keep the line full: four seem to share a line that
        // one fills. Alone again, the first one falls silent between its
        // server's bursts, and they come back.
        {"each connection paced in bursts behind the line", 4, Pacing::kSecondBursts, 10, false, 1,
         5, 5},
        {"each connection paced evenly", 1, Pacing::kEven, 1000, false, 16, 16, 16},
        // The first one's opening, stretched by the slow start, seems to
        // show a line that four fill; each of them brings its whole rate.
        {"each connection paced in bursts, reached through a slow start", 1,
         Pacing::kHalfSecondBursts, 1000, true, 8, 16, 16},
        // A loss silences the first one early: its opening looks paced, and
        // eight share the line out evenly, as eight limited on their own
        // would bring alike; but the four from before bring half of what
        // they did. No more than eight.
        {"each connection paced in bursts behind the line, the first one silent a while", 4,
         Pacing::kSecondBursts, 10, false, 8, 8, 8, Ms(100), Ms(120)},
        // The same, judged after the parts of the four from before ended and
        // new requests began: what they bring is read over all their requests.
        {"the same with parts of 4 MiB", 4, Pacing::kSecondBursts, 10, false, 8, 8, 8, Ms(100),
         Ms(120), 4},
        // The same silence before evenly paced ones, limited on their own:
        // the ones from before a step go on as before, and it goes wide.
        {"each connection paced evenly, the first one silent a while", 1, Pacing::kEven, 1000,
         false, 4, 16, 16, Ms(100), Ms(120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.perConnection = c.perConnection * kMiB;
        server.pacing = c.pacing;
        server.line = c.line * 1e6;
        server.slowStart = c.slowStart;
        server.firstSilentAt = c.firstSilentAt;
        server.firstSilentFor = c.firstSilentFor;
        Download download(server);
        download.partBytes = c.partMiB * kMiB;
        download.RunUntil(0.12);
        EXPECT_EQ(download.Running(), 4) << Describe(download.Changes());
        download.RunUntil(1.5);
        const int after1_5 = download.Running();
        download.RunUntil(10);
        EXPECT_EQ((std::vector<int>{after1_5, download.Running(), download.Most()}),
                  (std::vector<int>{c.after1_5, c.after10, c.most}))
            << Describe(download.Changes());
    }
    // No more at once than the user's cap allows.
    for (const int cap : {2, 3}) {
        SCOPED_TRACE("at most " + std::to_string(cap));
        Server server;
        server.perConnection = kMiB;
        ConnectionController::Tuning tuning;
        tuning.cap = cap;
        Download capped(server, 4096 * kMiB, tuning);
        capped.RunUntil(10);
        EXPECT_EQ(capped.Most(), cap) << Describe(capped.Changes());
    }
}

// A line one connection fills, from a server that does not pace it: two
// losses soon after the three early ones went look like a server's pace,
// and they come back where much is left (they share the line as one
// would fill it), not where what is left would take them less than two
// seconds (44 MiB: 19 MB of it by then).
TEST(ConnectionController, BringsTheEarlyOnesBackOnlyWhereMuchIsLeft) {
    struct Case {
        double sizeMiB;
        int after3_1;
    };
    for (const Case& c : {Case{44, 1}, Case{4096, 4}}) {
        SCOPED_TRACE(std::to_string(c.sizeMiB) + " MiB");
        Server server;
        server.line = 10e6;
        server.firstSilentAt = Ms(2500);
        server.firstSilentFor = Ms(120);
        server.secondSilentAt = Ms(2800);
        Download download(server, c.sizeMiB * kMiB);
        download.RunUntil(1.35);
        EXPECT_EQ(download.Running(), 1) << Describe(download.Changes());
        download.RunUntil(3.1);
        EXPECT_EQ(download.Running(), c.after3_1) << Describe(download.Changes());
    }
}

// A start that shows the download short (the line's first burst, at 20 MB/s
// to the 64 MiB's 3.4 s) and then stalls (a loss right after it): the line
// stands idle, and the few more come once what the first one brought over
// its age shows the download long, not only as the first look saw it.
TEST(ConnectionController, AddsSeveralOnceAShortLookingStartStalls) {
    Server server;
    server.perConnection = 4 * kMiB;
    server.pacing = Pacing::kSecondBursts;
    server.line = 20e6;
    server.firstSilentAt = Ms(100);
    server.firstSilentFor = Ms(200);
    Download download(server, 64 * kMiB);
    download.RunUntil(0.09);
    EXPECT_EQ(download.Running(), 1) << Describe(download.Changes());
    download.RunUntil(0.2);
    EXPECT_EQ(download.Running(), 4) << Describe(download.Changes());
    download.RunUntil(3);
    EXPECT_EQ(download.Most(), 8) << Describe(download.Changes());
}

// A server slow to answer new connections: the step is judged by the ones
// that brought bytes at all, later, and goes on beyond eight.
TEST(ConnectionController, JudgesAStepWhoseConnectionsAnswerLate) {
    Server server;
    server.perConnection = kMiB;
    server.pacing = Pacing::kSecondBursts;
    server.slowToAnswer = Ms(6000);
    Download slow(server);
    slow.RunUntil(6);
    EXPECT_EQ(slow.Running(), 8) << Describe(slow.Changes());
    slow.RunUntil(20);
    EXPECT_EQ(slow.Running(), 16) << Describe(slow.Changes());
}

// One connection faster than the others (a server that lets the first one
// go faster, or one catching up on what a full line held back) is not the
// rate each would bring on its own: the eight stay, each bringing its own.
TEST(ConnectionController, OneFasterConnectionIsNotTheRateOfEach) {
    for (const Pacing pacing : {Pacing::kSecondBursts, Pacing::kHalfSecondBursts}) {
        SCOPED_TRACE(Name(pacing));
        Server server;
        server.perConnection = kMiB;
        server.firstRate = 3 * kMiB;
        server.pacing = pacing;
        Download download(server, 256 * kMiB);
        download.RunUntil(3);
        const int after3 = download.Running();
        download.RunUntil(10);
        EXPECT_EQ((std::vector<int>{after3, download.Running()}), (std::vector<int>{8, 8}))
            << Describe(download.Changes());
    }
}

// A connection pays only with a part to fetch. At 512 KiB/s, 16 MiB leaves
// the eight opened at once 1.5 MiB each once their openings came, which
// halves once more; 6 MiB leaves them too little to share again. 4 MiB
// leaves the early four half a MiB each: no part for a fifth, though the
// rest takes a second at their pace.
TEST(ConnectionController, AddsNoMoreThanThePartsHaveRoomFor) {
    struct Case {
        double size;  // MiB
        int most;
    };
    for (const Case c : {Case{16, 16}, Case{6, 8}, Case{4, 4}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.size)) + " MiB");
        Server server;
        server.perConnection = kMiB / 2;
        server.pacing = Pacing::kSecondBursts;
        Download small(server, c.size * kMiB);
        small.RunUntil(10);
        EXPECT_EQ(small.Most(), c.most) << Describe(small.Changes());
    }
}

// A refusal lowers the count for the run, and the wait a server asks for
// holds even once helpers have ended on their own; above eight, a refusal
// or a slower total brings it down to eight for the run.
TEST(ConnectionController, ARefusalOrASlowerTotalBringsItDownForTheRun) {
    Server three;
    three.perConnection = 4 * kMiB;
    three.refusesBeyond = 3;
    three.retryAfter = std::chrono::seconds(60);
    Download refused(three);
    refused.RunUntil(2);
    ASSERT_EQ(refused.Running(), 3) << Describe(refused.Changes());
    EXPECT_EQ(refused.Controller().Cap(), 3);
    const std::size_t before = refused.Changes().size();
    const double refusedBy = refused.Changes().back().first;
    refused.End(2);
    refused.RunUntil(refusedBy + 59.9);
    EXPECT_EQ(refused.Changes().size(), before) << "nothing before the server's wait";
    refused.RunUntil(refusedBy + 70);
    EXPECT_EQ(refused.Running(), 3) << Describe(refused.Changes());
    EXPECT_EQ(refused.Refusals(), 1) << "the one refused was asked for once";

    Server twelve;
    twelve.perConnection = kMiB;
    twelve.pacing = Pacing::kSecondBursts;
    twelve.refusesBeyond = 12;
    Download beyond(twelve);
    beyond.RunUntil(30);
    EXPECT_EQ(beyond.Running(), 8) << Describe(beyond.Changes());
    EXPECT_EQ(beyond.Most(1), 8) << Describe(beyond.Changes());

    // A server that slows every connection down beyond eight.
    Server crowded;
    crowded.perConnection = 4 * kMiB;
    crowded.crowdedBeyond = 8;
    crowded.crowdedRate = 1.5 * kMiB;
    Download slower(crowded);
    slower.RunUntil(30);
    EXPECT_EQ(slower.Most(), 16) << Describe(slower.Changes());
    EXPECT_EQ(slower.Running(), 8) << Describe(slower.Changes());
    EXPECT_EQ(slower.Controller().Cap(), 8);
    EXPECT_EQ(slower.Most(5), 8) << "never above eight again:" << Describe(slower.Changes());
}

// A connection that brings nothing for two seconds gets another one at
// once, not judged against nothing; one that waits out a retry does not.
TEST(ConnectionController, AddsOneAtOnceWhenEveryConnectionStalled) {
    Server server;
    server.perConnection = 4 * kMiB;
    Download stalled(server);
    stalled.mainStalls = true;
    stalled.RunUntil(10);
    ASSERT_FALSE(stalled.Changes().empty());
    EXPECT_EQ(stalled.Changes()[0].second, 1);
    EXPECT_GE(stalled.Changes()[0].first, 2.0);

    Download waiting(server);
    waiting.mainStalls = true;
    waiting.mayStall = false;
    waiting.RunUntil(10);
    EXPECT_TRUE(waiting.Changes().empty()) << Describe(waiting.Changes());
}

// The looks of the controller at 20 ms at one request whose bytes come
// `each` at once every `period` from its first byte (`opening` the first
// time), or evenly with a zero period.
ArrivalHistory Looked(double until, double each, Ms period, double opening) {
    ArrivalHistory history;
    const Time asked{};
    double bytes = 0.0;
    for (Ms at(20); at <= Ms(static_cast<int>(until * 1000)); at += Ms(20)) {
        if (period == Ms(0)) {
            bytes = each * std::chrono::duration<double>(at).count();
        } else {
            bytes = opening + each * static_cast<double>((at - Ms(10)) / period);
        }
        history.Record(asked + at, asked, static_cast<std::int64_t>(bytes));
    }
    return history;
}

TEST(ArrivalHistory, ReadsTheSteadyRateOverWholePeriodsAfterTheOpening) {
    struct Case {
        const char* name;
        double each;
        Ms period;
        double opening;
        double unknownAt;  // no reading yet
        double readAt;
        double rate;  // bytes/s
        bool paced;
    };
    const Case cases[] = {
        {"a second's worth each second", kMiB, Ms(1000), kMiB, 0.9, 1.15, kMiB, true},
        {"half a second's worth each half second", kMiB, Ms(500), kMiB, 0.45, 0.65, 2 * kMiB, true},
        {"an opening of two seconds' worth", kMiB, Ms(1000), 2 * kMiB, 0.9, 1.15, kMiB, true},
        {"evenly", 4 * kMiB, Ms(0), 0, 0.2, 0.3, 4 * kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Time asked{};
        const auto at = [&](double seconds) {
            return asked + Ms(static_cast<int>(seconds * 1000));
        };
        const ArrivalHistory early = Looked(c.unknownAt, c.each, c.period, c.opening);
        EXPECT_FALSE(early.Steady(at(c.unknownAt), asked, Ms(250)));
        const ArrivalHistory later = Looked(c.readAt, c.each, c.period, c.opening);
        const auto reading = later.Steady(at(c.readAt), asked, Ms(250));
        ASSERT_TRUE(reading);
        EXPECT_NEAR(reading->rate, c.rate, c.rate * 0.03);
        EXPECT_EQ(reading->paced, c.paced);
        // Only bursts that a silence followed are an opening.
        EXPECT_EQ(later.Opening(at(c.readAt), Ms(250)).has_value(), c.paced);
    }

    // Another request: what the last one brought is forgotten.
    ArrivalHistory history = Looked(1.1, kMiB, Ms(1000), kMiB);
    const Time asked{};
    history.Record(asked + Ms(1120), asked + Ms(1100), 100);
    EXPECT_EQ(history.Bytes(), 100);
    EXPECT_EQ(history.FirstByte(), asked + Ms(1120));
    EXPECT_FALSE(history.Steady(asked + Ms(1200), asked, Ms(250)));

    // Looks older than eight seconds are forgotten: what had come by then
    // is no longer known, not nothing.
    const ArrivalHistory old = Looked(10, kMiB, Ms(1000), kMiB);
    EXPECT_FALSE(old.Reaches(asked + Ms(1500)));
    EXPECT_TRUE(old.Reaches(asked + Ms(2500)));
    EXPECT_EQ(old.BytesAt(asked + Ms(2500)), 3 * kMiB);
}

TEST(ConnectionController, TakesOverOnlyAStalledWaitingOrCrawlingConnection) {
    struct Case {
        const char* name;
        double remaining;
        double itsRate;
        int silenceMs;
        int longestPauseMs;
        int usualPauseUs;
        int ageMs;
        double takerRate;
        bool takes;
    };
    const Case cases[] = {
        {"stalled", kMiB, 0, 2000, 0, 0, 2000, 0, true},
        {"waits for its server's next burst, a quarter second's worth left", kMiB, 4 * kMiB, 300, 0,
         0, 3000, 4 * kMiB, true},
        {"a second's worth left", 4 * kMiB, 4 * kMiB, 300, 0, 0, 3000, 4 * kMiB, false},
        {"between two pieces", kMiB, 4 * kMiB, 50, 30, 1000, 3000, 4 * kMiB, false},
        {"paused for half a second before, its bytes came close: its burst is over", kMiB, 4 * kMiB,
         10, 500, 100, 3000, 4 * kMiB, true},
        {"paused before, but amid a burst", kMiB, 4 * kMiB, 5, 500, 100, 3000, 4 * kMiB, false},
        {"paused before, its bytes come 16 ms apart: the next is due", kMiB, 4 * kMiB, 30, 500,
         16000, 3000, 4 * kMiB, false},
        {"paused before, three of its usual pauses", kMiB, 4 * kMiB, 50, 500, 16000, 3000, 4 * kMiB,
         true},
        {"crawls", kMiB, 100e3, 0, 0, 0, 3000, 4e6, true},
        {"not much slower", kMiB, 3e6, 0, 0, 0, 3000, 4e6, false},
        {"done within a second anyway", 50 * 1000, 100e3, 0, 0, 0, 3000, 4e6, false},
        {"nothing left", 0, 0, 5000, 0, 0, 5000, 4e6, false},
        {"asked, nothing yet", kMiB, 0, 300, 0, 0, 300, 4e6, false},
        {"its first bytes just came", kMiB, 100e3, 0, 0, 0, 400, 4e6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunningPart its{static_cast<std::int64_t>(c.remaining),
                              c.itsRate,
                              Ms(c.silenceMs),
                              Ms(c.longestPauseMs),
                              std::chrono::microseconds(c.usualPauseUs),
                              Ms(c.ageMs)};
        EXPECT_EQ(ShouldTakeOver(its, c.takerRate), c.takes);
    }
}

// A pause counts between arrivals of bytes, not the wait for the first one.
TEST(ConnectionController, TheLongestPauseIsBetweenArrivals) {
    const Time asked{};
    RateWindow window;
    window.Start(asked);
    window.Add(asked + Ms(700), 1000);
    window.Add(asked + Ms(710), 1000);
    EXPECT_EQ(window.Pauses(asked + Ms(1000)).longest, Ms(10));
    window.Add(asked + Ms(1210), 1000);
    window.Add(asked + Ms(1212), 1000);
    window.Add(asked + Ms(1214), 1000);
    EXPECT_EQ(window.Pauses(asked + Ms(1300)).longest, Ms(500));
    EXPECT_EQ(window.Pauses(asked + Ms(1300)).usual, Ms(10)) << "the middle of 10, 500, 2, 2 ms";
    EXPECT_EQ(window.Pauses(asked + Ms(3500)).longest, Ms(0)) << "beyond the span";
    // Asked again: the wait from its last bytes to the new answer's first.
    window.Start(asked + Ms(1220));
    window.Add(asked + Ms(1800), 1000);
    window.Add(asked + Ms(1801), 1000);
    EXPECT_EQ(window.Pauses(asked + Ms(1900)).longest, Ms(1));
}

// What the controller is told of a connection: its present request, from
// when it was sent, and what the connection brought over all of them (a
// step judged late reads the ones from before it so).
TEST(ConnectionController, AFlowHoldsThePresentRequestAndAllBefore) {
    RateWindow window;
    window.Start(Time{});
    window.Add(Time{} + Ms(10), 3000);
    window.Start(Time{} + Ms(50));
    window.Add(Time{} + Ms(60), 500);
    const auto flow = ConnectionController::FlowOf(4, window, 7000);
    EXPECT_EQ(flow.asked, Time{} + Ms(50));
    EXPECT_EQ((std::vector<std::int64_t>{flow.id, flow.bytes, flow.left, flow.total}),
              (std::vector<std::int64_t>{4, 500, 7000, 3500}));
}

}  // namespace
}  // namespace vrbolan
