#include "transfer/rules/retry_schedule.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/errors.h"

namespace vrbolan {
namespace {

using std::chrono::seconds;

// The waits of a run whose tries keep failing, each with or without new bytes.
std::vector<std::optional<seconds>> Waits(const std::vector<bool>& progressed) {
    RetrySchedule schedule;
    std::vector<std::optional<seconds>> waits;
    for (const bool p : progressed) {
        waits.push_back(schedule.AfterFailure(p, std::nullopt));
    }
    return waits;
}

TEST(RetrySchedule, WaitsGrowAndTenTriesWithoutAByteEndTheRun) {
    const std::vector<std::optional<seconds>> growing = {
        seconds(1),  seconds(2),  seconds(4),  seconds(8),  seconds(16),
        seconds(30), seconds(30), seconds(30), seconds(30), std::nullopt};
    EXPECT_EQ(Waits(std::vector<bool>(10, false)), growing);
}

TEST(RetrySchedule, ATryThatBroughtBytesStartsTheCountAfresh) {
    std::vector<bool> tries(9, false);  // nine in a row without a byte
    tries.push_back(true);              // then one that brought some
    tries.insert(tries.end(), 10, false);
    const auto waits = Waits(tries);
    EXPECT_EQ(waits[8], seconds(30));
    EXPECT_EQ(waits[9], seconds(1)) << "after new bytes";
    EXPECT_EQ(waits[10], seconds(1));
    EXPECT_EQ(waits[11], seconds(2));
    EXPECT_EQ(waits[18], seconds(30));
    EXPECT_EQ(waits[19], std::nullopt) << "ten more without a byte";
    const auto fresh = std::vector<bool>(30, true);
    for (const auto& wait : Waits(fresh)) {
        EXPECT_EQ(wait, seconds(1)) << "a run that keeps moving never gives up";
    }
}

TEST(RetrySchedule, RetryAfterReplacesTheWaitUpToFiveMinutes) {
    RetrySchedule schedule;
    EXPECT_EQ(schedule.NextTry(), 1);
    EXPECT_EQ(schedule.AfterFailure(false, seconds(7)), seconds(7));
    EXPECT_EQ(schedule.AfterFailure(false, seconds(3600)), seconds(300));
    EXPECT_EQ(schedule.AfterFailure(false, seconds(0)), seconds(0));
    EXPECT_EQ(schedule.AfterFailure(false, std::nullopt), seconds(8)) << "the count went on";
    EXPECT_EQ(schedule.NextTry(), 5);
}

TEST(CuredByWaiting, LostConnectionsAndBusyServersOnly) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool cured;
    };
    const auto make = [](auto e) { return std::make_exception_ptr(e); };
    const Case cases[] = {
        {"a cut", make(NetworkError("cut")), true},
        {"408", make(ProtocolError(408, "")), true},
        {"429", make(ProtocolError(429, "")), true},
        {"500", make(ProtocolError(500, "")), true},
        {"502", make(ProtocolError(502, "")), true},
        {"503", make(ProtocolError(503, "")), true},
        {"504", make(ProtocolError(504, "")), true},
        {"404", make(ProtocolError(404, "")), false},
        {"416", make(ProtocolError(416, "")), false},
        {"501", make(ProtocolError(501, "")), false},
        {"a redirect beyond the limit", make(ProtocolError(302, "")), false},
        {"a broken answer", make(BadResponseError("")), false},
        {"an untrusted certificate", make(TlsError(TlsFailure::kUntrustedIssuer, "")), false},
        {"a full disk", make(FileError(28, "")), false},
        {"a refused URL", make(UrlError("")), false},
        {"anything else", make(std::runtime_error("")), false},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(CuredByWaiting(e), c.cured) << c.name;
        }
    }
}

}  // namespace
}  // namespace vrbolan
