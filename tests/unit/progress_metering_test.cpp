#include "transfer/run/progress_metering.h"

#include <gtest/gtest.h>

#include "platform/http/http_client.h"
#include "session/download_session.h"

namespace vrbolan {
namespace {

using namespace std::chrono_literals;
const NumberSeparators kCzech{u"\u00A0", u","};
const MeterClock::time_point kStart = MeterClock::time_point(1000h);

class Metering : public ::testing::Test {
  protected:
    void Work(std::int64_t count, MeterClock::duration after) {
        IdHTTPxWork(session, client, count, kStart + after, kCzech);
    }
    DownloadSession session;
    HttpClient client;
};

TEST_F(Metering, StartsFromAnEmptySession) {
    EXPECT_EQ(session.ProgressMax.load(), 100);
    EXPECT_EQ(session.ProgressPosition.load(), 10);
    EXPECT_EQ(session.SpeedKBps, 0.0);
    EXPECT_EQ(session.SpeedText.Get(), u"");
    EXPECT_FALSE(session.StopRequested.load() || session.Paused.load() ||
                 session.AlreadyComplete.load());
}

TEST_F(Metering, SpeedAndAmountFollowEachEvent) {
    session.ResumeOffset = 1000;
    IdHTTPxWorkBegin(session, kStart);
    Work(51200, 500ms);
    EXPECT_DOUBLE_EQ(session.SpeedKBps, 100.0);
    EXPECT_EQ(session.SpeedText.Get(), u"100 KB/s");
    EXPECT_EQ(session.TransferredTotal.load(), 52200);

    Work(1536000, 1000ms);
    EXPECT_EQ(session.SpeedText.Get(), u"1\u00A0500 KB/s");

    // In the very moment the body began: the speed stays and is shown again.
    IdHTTPxWorkBegin(session, kStart);
    Work(10, 0ms);
    EXPECT_EQ(session.SpeedText.Get(), u"1\u00A0500 KB/s");
    EXPECT_EQ(session.TransferredTotal.load(), 1010);
}

TEST_F(Metering, TextsAreMadeAtMostEvery50Milliseconds) {
    IdHTTPxWorkBegin(session, kStart);
    Work(1024, 1000ms);
    EXPECT_EQ(session.SpeedText.Get(), u"1 KB/s");
    Work(1024 * 1010, 1010ms);  // the speed moves at once ...
    EXPECT_NEAR(session.SpeedKBps, 1000.0, 0.001);
    EXPECT_EQ(session.SpeedText.Get(), u"1 KB/s");  // ... its text a little later
    Work(1024 * 1050, 1050ms);
    EXPECT_EQ(session.SpeedText.Get(), u"1\u00A0000 KB/s");
    EXPECT_EQ(session.TransferredTotal.load(), 1024 * 1050) << "the amount at every event";
}

TEST_F(Metering, LongBodiesKeepTheirSpeed) {
    IdHTTPxWorkBegin(session, kStart);
    Work(1024LL * 1024 * 25 * 3600, 25h);  // 1 MiB/s for 25 hours
    EXPECT_EQ(session.SpeedText.Get(), u"1\u00A0024 KB/s") << "no wrap after a day";
}

TEST_F(Metering, RemainingTimeFromThePublishedPosition) {
    struct Case {
        std::int64_t max, position;
        const char16_t* text;
    };
    const Case cases[] = {
        {86399LL * 1024 + 10, 10, u"23:59:59"},  // at 1 KB/s
        {86400LL * 1024 + 10, 10, u"1 Dnů 00 Hodin 00 Min 00 Sek"},
        {500, 900, u"00:00:00"},  // a position beyond the maximum leaves nothing
        {INT64_MAX, 0, u"3550 Týdnů 5 Dnů 03 Hodin 14 Min 07 Sek"},  // held at the 32-bit limit
    };
    for (const auto& c : cases) {
        session.ProgressMax.store(c.max);
        session.ProgressPosition.store(c.position);
        IdHTTPxWorkBegin(session, kStart);
        Work(1024, 1s);
        EXPECT_EQ(session.RemainingText.Get(), c.text) << c.max;
    }
}

TEST_F(Metering, NoEstimateBeforeTheFirstByte) {
    session.RemainingText.Set(u"previous");
    IdHTTPxWorkBegin(session, kStart);
    Work(0, 1s);
    EXPECT_EQ(session.RemainingText.Get(), u"previous");
    EXPECT_EQ(session.SpeedText.Get(), u"0 KB/s");
}

TEST_F(Metering, KilobytesForTheTaskbar) {
    session.ProgressMax.store(1023);
    session.ProgressPosition.store(1023);
    EXPECT_EQ(ProgressMaxKB(session), 0);
    EXPECT_EQ(ProgressPositionKB(session), 0);
    session.ProgressMax.store(5000000000);
    session.ProgressPosition.store(2048);
    EXPECT_EQ(ProgressMaxKB(session), 4882812);
    EXPECT_EQ(ProgressPositionKB(session), 2);
}

}  // namespace
}  // namespace vrbolan
