// The decisions of a download over several connections, without sockets:
// who fetches which part.
#include <gtest/gtest.h>

#include "transfer/rules/range_plan.h"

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

// A request that reaches the part of a connection that has not begun it goes
// on into that part as far as the request runs, and no further.
TEST(RangePlan, ARequestRunsOnIntoAPartNotBegunThatItCovers) {
    RangePlan plan(16 * kMiB, {});
    plan.Assign(0);
    plan.Accept(0, 2 * kMiB);
    EXPECT_EQ(plan.Assign(1), (Span{9 * kMiB, 16 * kMiB}));
    EXPECT_EQ(plan.RunOn(0), std::nullopt) << "its own part is not fetched yet";
    plan.Accept(0, 7 * kMiB);
    EXPECT_EQ(plan.RunOn(0), 1);
    EXPECT_EQ(plan.Remaining(0), (Span{9 * kMiB, 16 * kMiB}));

    EXPECT_EQ(plan.Remaining(1)->Length(), 0);
    EXPECT_EQ(plan.Accept(1, kMiB), 0) << "the one it was taken from writes nothing";
    // 2 takes the back half of 0's part, then begins it: 0 cannot run on.
    EXPECT_EQ(plan.Assign(2), (Span{12 * kMiB, 16 * kMiB}));
    plan.Accept(2, 1);
    plan.Accept(0, 3 * kMiB);
    EXPECT_EQ(plan.RunOn(0), std::nullopt);
    // A helper's request runs to the end it asked for, over the parts split
    // from it since.
    EXPECT_EQ(plan.Assign(3), (Span{14 * kMiB, 16 * kMiB}));
    plan.Accept(2, 2 * kMiB - 1);
    EXPECT_EQ(plan.RunOn(2), 3);
    EXPECT_EQ(plan.Remaining(2), (Span{14 * kMiB, 16 * kMiB}));
    // Having run on, the request still runs as far as before: on past the
    // next part not begun too.
    RangePlan twice(16 * kMiB, {});
    twice.Assign(0);
    EXPECT_EQ(twice.Assign(1), (Span{8 * kMiB, 16 * kMiB}));
    EXPECT_EQ(twice.Assign(2), (Span{4 * kMiB, 8 * kMiB}));
    twice.Accept(0, 4 * kMiB);
    EXPECT_EQ(twice.RunOn(0), 2);
    twice.Accept(0, 4 * kMiB);
    EXPECT_EQ(twice.RunOn(0), 1);
    EXPECT_EQ(twice.Remaining(0), (Span{8 * kMiB, 16 * kMiB}));
    // A request for a free part ends where that part did.
    RangePlan gap(16 * kMiB, {});
    gap.Assign(0);
    EXPECT_EQ(gap.Assign(1), (Span{8 * kMiB, 16 * kMiB}));
    gap.Release(0);
    EXPECT_EQ(gap.Assign(2), (Span{0, 8 * kMiB}));
    gap.Accept(2, 8 * kMiB);
    EXPECT_EQ(gap.RunOn(2), std::nullopt);
    EXPECT_EQ(gap.Remaining(1), (Span{8 * kMiB, 16 * kMiB}));
    // A free part that begins where a request's part ends: the request runs
    // on into it as far as it runs.
    RangePlan free(16 * kMiB, {});
    free.Assign(0);
    EXPECT_EQ(free.Assign(1), (Span{8 * kMiB, 16 * kMiB}));
    EXPECT_EQ(free.Assign(2), (Span{4 * kMiB, 8 * kMiB}));
    free.Release(1);  // 2's request ends at 8 MiB: free
    free.Accept(0, 4 * kMiB);
    EXPECT_EQ(free.RunOn(0), 2);
    free.Accept(0, 4 * kMiB);
    EXPECT_EQ(free.RunOn(0), RangePlan::kFreePart);
    EXPECT_EQ(free.Remaining(0), (Span{8 * kMiB, 16 * kMiB}));
}

TEST(RangePlan, SplitsOnlyWhatIsWorthSharingAndTakesOverTheRest) {
    struct Case {
        const char* name;
        std::int64_t left;  // what the running connection still has to fetch
        std::optional<Span> taken;
    };
    const Case cases[] = {
        {"under two smallest parts: not split", 2 * RangePlan::kSmallestPart - 1, std::nullopt},
        {"two smallest parts: one each", 2 * RangePlan::kSmallestPart,
         Span{RangePlan::kSmallestPart, 2 * RangePlan::kSmallestPart}},
        {"a piece's border would leave too little: the middle", 5 * kMiB / 4,
         Span{5 * kMiB / 8, 5 * kMiB / 4}},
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

// Several helpers asked for at once and all refused end in any order, also
// one before the helper its part was split from: every part goes back to
// the request that runs over it, none is left free to be asked for anew.
TEST(RangePlan, HelpersRefusedTogetherLeaveTheirPartsToTheRequestsThatRunOverThem) {
    RangePlan plan(16 * kMiB, {});
    plan.Assign(0);
    EXPECT_EQ(plan.Assign(1), (Span{8 * kMiB, 16 * kMiB}));
    EXPECT_EQ(plan.Assign(2), (Span{4 * kMiB, 8 * kMiB}));
    EXPECT_EQ(plan.Assign(3), (Span{12 * kMiB, 16 * kMiB}));
    EXPECT_EQ(plan.Assign(4), (Span{2 * kMiB, 4 * kMiB}));
    EXPECT_EQ(plan.Assign(5), (Span{10 * kMiB, 12 * kMiB}));
    EXPECT_EQ(plan.Assign(6), (Span{6 * kMiB, 8 * kMiB}));    // split from 2
    EXPECT_EQ(plan.Assign(7), (Span{14 * kMiB, 16 * kMiB}));  // split from 3
    for (const int refused : {2, 6, 4, 3, 7, 5}) {
        plan.Release(refused);
    }
    EXPECT_EQ(plan.Remaining(0), (Span{0, 8 * kMiB}));
    EXPECT_EQ(plan.Remaining(1), (Span{8 * kMiB, 16 * kMiB}));
}

// Helpers asked for at once get their parts before any of them asks: each
// request ends where its part does, so none is cut short by a later one of
// them; what one of them leaves goes back only to a request that runs over it.
TEST(RangePlan, HelpersAskedTogetherAskForTheirOwnPartsOnly) {
    RangePlan plan(16 * kMiB, {});
    plan.Assign(0);
    plan.Accept(0, 2 * kMiB);
    plan.AssignTogether({1, 2, 3});
    EXPECT_EQ(plan.Remaining(0), (Span{2 * kMiB, 5 * kMiB}));
    EXPECT_EQ(plan.Remaining(1), (Span{9 * kMiB, 12 * kMiB}));
    EXPECT_EQ(plan.Remaining(2), (Span{5 * kMiB, 9 * kMiB}));
    EXPECT_EQ(plan.Remaining(3), (Span{12 * kMiB, 16 * kMiB}));
    // 3 is refused: 1 asked up to 12 MiB only, so 3's part is free; 2's
    // goes back to 0, whose request runs to the end.
    plan.Release(3);
    plan.Release(2);
    EXPECT_EQ(plan.Remaining(0), (Span{2 * kMiB, 9 * kMiB}));
    EXPECT_EQ(plan.Remaining(1), (Span{9 * kMiB, 12 * kMiB}));
    plan.Accept(1, 3 * kMiB);
    EXPECT_EQ(plan.RunOn(1), std::nullopt) << "1 did not ask for what follows its part";
    EXPECT_EQ(plan.Assign(4), (Span{12 * kMiB, 16 * kMiB}));
}

}  // namespace
}  // namespace vrbolan
