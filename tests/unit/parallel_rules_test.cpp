// The decisions of a download over several connections, without sockets:
// who fetches which part, when a connection is added or dropped (on a
// virtual clock), and which answers to a part may be written.
#include <gtest/gtest.h>

#include "transfer/rules/connection_controller.h"
#include "transfer/rules/range_plan.h"
#include "transfer/rules/rate_window.h"

namespace vrbolan {
namespace {

constexpr std::int64_t kMiB = RangePlan::kPiece;

TEST(RangePlan, NewConnectionsTakeTheBackHalfOfTheLargestPartAndNothingTwice) {
    RangePlan plan(16 * kMiB, {});
    EXPECT_EQ(plan.Assign(0), (Span{0, 16 * kMiB}));
    EXPECT_EQ(plan.Accept(0, 3 * kMiB), 3 * kMiB);
    // The back half of what connection 0 has still to fetch, on a piece's border.
    EXPECT_EQ(plan.Assign(1), (Span{9 * kMiB, 16 * kMiB}));
    EXPECT_EQ(plan.Remaining(0), (Span{3 * kMiB, 9 * kMiB}));
    EXPECT_EQ(plan.Assign(2), (Span{12 * kMiB, 16 * kMiB}));  // the largest is now 1's (7 MiB)
    // Connection 0 may write only up to its new end.
    EXPECT_EQ(plan.Accept(0, 7 * kMiB), 6 * kMiB);
    EXPECT_EQ(plan.Remaining(0)->Length(), 0);
    EXPECT_EQ(plan.Accept(2, 4 * kMiB), 4 * kMiB);
    EXPECT_EQ(plan.OnDiskRanges(),
              (std::vector<ByteRange>{{0, 9 * kMiB - 1}, {12 * kMiB, 16 * kMiB - 1}}));
    EXPECT_EQ(plan.Prefix(), 9 * kMiB);
    EXPECT_FALSE(plan.Complete());
    // Connection 1 leaves after 1 MiB: what it did not fetch is free, and
    // taken whole by the next connection that asks, before any split.
    EXPECT_EQ(plan.Accept(1, kMiB), kMiB);
    plan.Release(1);
    EXPECT_EQ(plan.Assign(0), (Span{10 * kMiB, 12 * kMiB}));
    EXPECT_EQ(plan.Accept(0, 2 * kMiB), 2 * kMiB);
    EXPECT_TRUE(plan.Complete());
    EXPECT_EQ(plan.OnDisk(), 16 * kMiB);
}

// A helper refused before its first byte leaves no gap that the connection
// it was split from must ask for anew: the part goes back to that one while
// its request still runs over it.
TEST(RangePlan, APartLeftUnstartedGoesBackToTheRequestThatRunsOverIt) {
    RangePlan plan(16 * kMiB, {});
    plan.Assign(0);
    plan.Accept(0, 2 * kMiB);
    EXPECT_EQ(plan.Assign(1), (Span{9 * kMiB, 16 * kMiB}));
    EXPECT_EQ(plan.Assign(2), (Span{5 * kMiB, 9 * kMiB}));
    EXPECT_EQ(plan.Assign(3), (Span{12 * kMiB, 16 * kMiB}));
    plan.Release(2);
    plan.Release(3);
    EXPECT_EQ(plan.Remaining(0), (Span{2 * kMiB, 9 * kMiB}));
    EXPECT_EQ(plan.Remaining(1), (Span{9 * kMiB, 16 * kMiB}));
    // Connection 0 leaves; 4 asks for its rest only, up to 9 MiB. When 1
    // leaves unstarted, its part is free, not 4's.
    plan.Accept(0, kMiB);
    plan.Release(0);
    EXPECT_EQ(plan.Assign(4), (Span{3 * kMiB, 9 * kMiB}));
    plan.Release(1);
    EXPECT_EQ(plan.Remaining(4), (Span{3 * kMiB, 9 * kMiB}));
    EXPECT_EQ(plan.Assign(5), (Span{9 * kMiB, 16 * kMiB}));
    // A part taken over from a connection whose request was closed for it
    // does not go back to that one.
    EXPECT_EQ(plan.TakeOver(6, 5), (Span{9 * kMiB, 16 * kMiB}));
    plan.Release(6);
    EXPECT_EQ(plan.Remaining(5), (Span{9 * kMiB, 9 * kMiB}));
}

TEST(RangePlan, SplitsOnlyWhatIsWorthSharingAndTakesOverTheRest) {
    struct Case {
        const char* name;
        std::int64_t left;  // what the running connection still has to fetch
        std::optional<Span> taken;
    };
    const Case cases[] = {
        {"under two pieces: not split", 2 * kMiB - 1, std::nullopt},
        {"two pieces: one each", 2 * kMiB, Span{kMiB, 2 * kMiB}},
        {"an odd size: the border of a piece", 5 * kMiB + 7, Span{2 * kMiB, 5 * kMiB + 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangePlan plan(c.left, {});
        plan.Assign(0);
        EXPECT_EQ(plan.Assign(1), c.taken);
        if (!c.taken) {
            // Near the end a crawling connection's rest is taken over whole,
            // and it may write nothing more.
            EXPECT_EQ(plan.TakeOver(1, 0), (Span{0, c.left}));
            EXPECT_EQ(plan.Accept(0, 100), 0);
            EXPECT_EQ(plan.Accept(1, c.left), c.left);
            EXPECT_TRUE(plan.Complete());
        }
    }
}

TEST(RangePlan, ResumesTheListedPartsAndAnUnknownSizeHasOnePartWithoutEnd) {
    RangePlan plan(10 * kMiB, {{0, kMiB - 1}, {4 * kMiB, 6 * kMiB - 1}, {9 * kMiB, 20 * kMiB}});
    EXPECT_EQ(plan.OnDisk(), 4 * kMiB);  // what lies beyond the size does not count
    EXPECT_EQ(plan.Assign(0), (Span{kMiB, 4 * kMiB}));
    EXPECT_EQ(plan.Assign(1), (Span{6 * kMiB, 9 * kMiB}));
    // Of two parts alike, the first is shared; the border of a piece falls
    // below its middle.
    EXPECT_EQ(plan.Assign(2), (Span{2 * kMiB, 4 * kMiB}));

    RangePlan unknown(-1, {{0, 99}});
    EXPECT_EQ(unknown.Assign(0), (Span{100, RangePlan::kUnknownEnd}));
    EXPECT_EQ(unknown.Accept(0, 50), 50);
    unknown.SetSize(400);
    EXPECT_EQ(unknown.Remaining(0), (Span{150, 400}));
    unknown.Restart(0, 200);
    EXPECT_EQ(unknown.OnDisk(), 0);
    EXPECT_EQ(unknown.Remaining(0), (Span{0, 200}));
}

using Ms = std::chrono::milliseconds;

// A download whose rate the test sets, on a clock the test moves.
struct Line {
    ConnectionController::Time now{};
    std::int64_t onDisk = 0;
    std::int64_t size = 1000 * kMiB;
    ConnectionController controller;
    int running = 1;
    ConnectionController::Time lastBytesAt{};
    bool mayStall = true;      // false: as while the main connection waits out a retry
    std::vector<int> changes;  // each added (above zero) or dropped (below) count
    std::vector<ConnectionController::Time> changedAt;

    explicit Line(int cap = 8) : controller(now, Tuning(cap)) {}

    static ConnectionController::Tuning Tuning(int cap) {
        ConnectionController::Tuning tuning;
        tuning.cap = cap;
        return tuning;
    }

    // `seconds` pass at `rate` bytes/s, ticked every 20 ms; connections
    // added start bringing bytes 30 ms later. With `burstEvery`, the bytes
    // of each period come at once at its start, as from servers that limit
    // each connection's rate.
    void Run(double seconds, const std::function<double(int)>& rate, Ms burstEvery = Ms(20)) {
        for (int tick = 0; tick < seconds * 50; ++tick) {
            now += Ms(20);
            const auto sinceStart = now - ConnectionController::Time{};
            if (sinceStart % burstEvery < Ms(20) && rate(running) > 0) {
                onDisk += static_cast<std::int64_t>(rate(running) * burstEvery.count() / 1000);
                lastBytesAt = now;
            }
            const int change =
                controller.Tick(now, {onDisk, size - onDisk, running, std::max(burstEvery, Ms(20)),
                                      mayStall && now - lastBytesAt >= kStalledAfter});
            if (change != 0) {
                running += change;
                changes.push_back(change);
                changedAt.push_back(now);
            }
            if (change > 0) {
                controller.FirstByte(now + Ms(30), Ms(30));
            }
        }
    }
};

TEST(ConnectionController, AddsWhileTheRateRisesAndStopsWhereItDoesNot) {
    struct Case {
        const char* name;
        std::function<double(int)> rate;  // of n connections
        int settled;
        std::vector<int> changes;
        int cap = 8;
    };
    const auto limited = [](int n) { return 4e6 * n; };
    const Case cases[] = {
        {"a limit per connection: one, then doubling up to the cap", limited, 8, {1, 2, 4}},
        {"a limit per connection and a cap of three", limited, 3, {1, 1}, 3},
        {"a line one connection fills: one tried, dropped", [](int) { return 50e6; }, 1, {1, -1}},
        {"a line two fill: the two added with them dropped together",
         [](int n) { return 10e6 * std::min(n, 2); },
         2,
         {1, 2, -2}},
        {"a line three fill: of the two added together, the one the rise pays for is kept",
         [](int n) { return 10e6 * std::min(n, 3); },
         3,
         {1, 2, -1}},
        {"a line five fill: one of four kept",
         [](int n) { return 10e6 * std::min(n, 5); },
         5,
         {1, 2, 4, -3}},
        {"each brings half a share: one at a time",
         [](int n) { return 5e6 * (1 + std::min(n, 3)); },
         3,
         {1, 1, 1, -1}},
        {"a rise under ten per cent does not keep a connection",
         [](int n) { return 10e6 * (n == 1 ? 1.0 : 1.08); },
         1,
         {1, -1}},
    };
    for (const Case& c : cases) {
        for (const Ms burst : {Ms(20), Ms(500), Ms(1000)}) {
            SCOPED_TRACE(std::string(c.name) + ", bytes every " + std::to_string(burst.count()) +
                         " ms");
            Line line(c.cap);
            line.Run(20, c.rate, burst);
            EXPECT_EQ(line.running, c.settled);
            EXPECT_EQ(line.changes, c.changes);
        }
    }
}

TEST(ConnectionController, TriesAgainNowAndThenAndHonoursARefusal) {
    Line line;
    const auto rate = [](int n) { return 10e6 * std::min(n, 2); };
    line.Run(5, rate);
    EXPECT_EQ(line.running, 2);
    line.Run(14, rate);
    EXPECT_EQ(line.changes.size(), 3u) << "no new try long before the probe is due";
    line.Run(8, rate);
    EXPECT_EQ(line.changes, (std::vector<int>{1, 2, -2, 1, -1}))
        << "one more tried after the pause, and dropped again";
    EXPECT_EQ(line.running, 2);

    // A server that refuses a fourth connection, asking for a minute's wait:
    // never more than three again, nothing before the minute.
    const auto limited = [](int n) { return 4e6 * n; };
    Line refused;
    refused.Run(1.2, limited);
    ASSERT_EQ(refused.running, 4);
    refused.controller.Refused(refused.now, std::chrono::seconds(60), 3);
    refused.running = 3;
    refused.Run(120, limited);
    EXPECT_EQ(refused.running, 3);
    EXPECT_EQ(refused.controller.Cap(), 3);

    // Below the cap again (helpers ended their parts), the wait the server
    // asked for still holds: nothing is added before it is over, and then
    // one, and the doubling that follows stops at the cap.
    Line waiting;
    waiting.Run(1.2, limited);
    ASSERT_EQ(waiting.running, 4);
    waiting.controller.Refused(waiting.now, std::chrono::seconds(60), 3);
    waiting.running = 1;
    const auto refusedAt = waiting.now;
    waiting.Run(70, limited);
    EXPECT_EQ(waiting.running, 3);
    EXPECT_EQ(waiting.changes, (std::vector<int>{1, 2, 1, 1}));
    EXPECT_GE(waiting.changedAt[2] - refusedAt, std::chrono::seconds(60));
}

// A connection that brings nothing for two seconds gets another one at once,
// not judged against nothing; one that waits out a retry does not.
TEST(ConnectionController, AddsOneAtOnceWhenEveryConnectionStalled) {
    const auto stallsAlone = [](int n) { return n == 1 ? 0.0 : 50e6; };
    Line stalled;
    stalled.Run(20, stallsAlone);
    EXPECT_EQ(stalled.changes, (std::vector<int>{1, 1, -1})) << "then as on any line";
    ASSERT_FALSE(stalled.changedAt.empty());
    EXPECT_GE(stalled.changedAt[0] - ConnectionController::Time{}, kStalledAfter);

    Line waiting;
    waiting.mayStall = false;
    waiting.Run(20, stallsAlone);
    EXPECT_TRUE(waiting.changes.empty());
}

TEST(ConnectionController, GoesWideOnlyWhenEnoughIsLeft) {
    struct Case {
        const char* name;
        std::int64_t size;
        double rate;
        bool adds;
    };
    const Case cases[] = {
        {"about a second left", 5 * kMiB, 4e6, false},
        {"three seconds, enough bytes", 12 * kMiB, 4e6, true},
        {"long, but under two pieces", 2 * kMiB - 1, 1e3, false},
        {"two pieces and long", 2 * kMiB + 600 * 1000, 100e3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.size = c.size;
        line.Run(0.6, [&](int) { return c.rate; });
        EXPECT_EQ(!line.changes.empty(), c.adds);
    }
}

// The gap that sets the measure's length is the server's pacing within the
// present request, not a wait between requests nor one long past.
TEST(RateWindow, TheLongestGapIsTheRecentOneOfThePresentRequest) {
    RateWindow window(Ms(2000));
    const RateWindow::Time t0{};
    window.Start(t0);
    window.Add(t0 + Ms(10), 100);
    window.Add(t0 + Ms(510), 100);
    window.Add(t0 + Ms(1010), 100);
    EXPECT_EQ(window.LongestGap(t0 + Ms(1020)), Ms(500));
    // A wait of three seconds between two requests.
    window.Start(t0 + Ms(4000));
    window.Add(t0 + Ms(4010), 100);
    window.Add(t0 + Ms(4110), 100);
    EXPECT_EQ(window.LongestGap(t0 + Ms(4120)), Ms(100));
    // A gap that has left the span no longer counts.
    window.Add(t0 + Ms(5110), 100);
    window.Add(t0 + Ms(5210), 100);
    EXPECT_EQ(window.LongestGap(t0 + Ms(5220)), Ms(1000));
    EXPECT_EQ(window.LongestGap(t0 + Ms(7100)), Ms(100));
}

TEST(ConnectionController, TakesOverOnlyAStalledOrCrawlingConnection) {
    EXPECT_TRUE(ShouldTakeOver(kMiB, 0, Ms(2000), 0));
    EXPECT_TRUE(ShouldTakeOver(kMiB, 100e3, Ms(0), 4e6));
    EXPECT_FALSE(ShouldTakeOver(kMiB, 3e6, Ms(0), 4e6)) << "not much slower";
    EXPECT_FALSE(ShouldTakeOver(50 * 1000, 100e3, Ms(0), 4e6)) << "done within a second anyway";
    EXPECT_FALSE(ShouldTakeOver(0, 0, Ms(5000), 4e6));
}

}  // namespace
}  // namespace vrbolan
