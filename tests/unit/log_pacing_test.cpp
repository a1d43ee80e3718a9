// vrbolan-get's status lines into a log (a file or a pipe), on a virtual
// clock: each change of state, a moving line every few seconds when it says
// something new, and a wait before the next try once, however long it counts
// down.
#include "log_pacing.h"

#include <gtest/gtest.h>

namespace vrbolan {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(LogPacing, EachChangeOfStateAndANewLineEveryFewSeconds) {
    struct Step {
        int ms;
        const char16_t* state;
        const char16_t* line;
        bool due;
    };
    const Step steps[] = {
        {0, u"stahování", u"staženo 0 B", true},      // the first line
        {150, u"stahování", u"staženo 1 MB", false},  // the terminal's pace is not a log's
        {4950, u"stahování", u"staženo 9 MB", false},
        {5000, u"stahování", u"staženo 10 MB", true},       // five seconds on
        {10000, u"stahování", u"staženo 10 MB", false},     // nothing new: a stalled connection
        {10050, u"čekání 2", u"další pokus za 4 s", true},  // a wait begins
        {10100, u"čekání 2", u"další pokus za 4 s", false},
        {15100, u"čekání 2", u"další pokus za 0 s", false},  // its countdown is the same wait
        {15150, u"stahování", u"staženo 10 MB", true},       // the next try
        {15200, u"čekání 3", u"další pokus za 8 s", true},
        {15250, u"čekání 4", u"další pokus za 16 s", true},
    };
    LogPacing pacing(seconds(5));
    const LogPacing::Clock::time_point start{};
    for (const Step& s : steps) {
        const bool waiting = std::u16string_view(s.state) != u"stahování";
        EXPECT_EQ(pacing.Due(start + milliseconds(s.ms), s.state, s.line, !waiting), s.due)
            << s.ms << " ms";
    }
}

// The run of a server that never answers: tries that each wait out the
// connect time-out and waits that grow to 30 s, polled every 50 ms as the
// tool does. The log gets a line per try and per wait, not one per poll.
TEST(LogPacing, MinutesOfRetriesAgainstASilentServerAreAFewLines) {
    LogPacing pacing(seconds(5));
    LogPacing::Clock::time_point now{};
    int lines = 0;
    const auto poll = [&](seconds span, const std::u16string& state, bool moving) {
        for (const auto end = now + span; now < end; now += milliseconds(50)) {
            lines += pacing.Due(now, state, u"staženo 0 B", moving);
        }
    };
    const int waits[] = {1, 2, 4, 8, 16, 30, 30, 30, 30};
    for (int i = 0; i < 9; ++i) {
        poll(seconds(20), u"stahování", true);
        poll(seconds(waits[i]), u"čekání " + std::u16string(1, static_cast<char16_t>(u'2' + i)),
             false);
    }
    EXPECT_GE(now.time_since_epoch(), std::chrono::minutes(5));
    EXPECT_EQ(lines, 18);
}

}  // namespace
}  // namespace vrbolan
