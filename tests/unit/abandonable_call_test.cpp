/*
 * Checks that CallAbandonable hands over a call's result or exception when it ends in time, and
 * stops waiting on a cancel or a time-out while the call runs on. The second test gives two such
 * calls one shared Blocker, then releases both and waits for their ends.
 */
#include "platform/os/abandonable_call.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vrbolan {
namespace {

// A call that blocks until the test lets it go, and says when it ended.
struct Blocker {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int ended = 0;

    int Call() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return released; });
        ++ended;
        // Callers of Call and AwaitEnds wait on the same condition variable with different
        // conditions, so every waiter has to be woken.
        changed.notify_all();
        return 42;
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    void AwaitEnds(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ended == count; });
    }
};

TEST(CallAbandonable, GivesTheResultOrTheError) {
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(
        CallAbandonable([] { return std::string("found"); }, std::chrono::seconds(10), cancel),
        "found");
    EXPECT_THROW(CallAbandonable([]() -> int { throw std::runtime_error("no such host"); },
                                 std::chrono::seconds(10), cancel),
                 std::runtime_error);
}

TEST(CallAbandonable, ACancelOrTheTimeOutLeavesTheCallBehind) {
    // Each lambda holds its own reference, because an abandoned call may still be unlocking the
    // mutex when the test returns.
    const auto blocker = std::make_shared<Blocker>();
    std::atomic<bool> cancel{true};
    EXPECT_THROW(
        CallAbandonable([blocker] { return blocker->Call(); }, std::chrono::hours(1), cancel),
        NetworkError)
        << "returns while the call still blocks";
    // Left set, the flag would make the next call throw instead of timing out with an empty
    // result.
    cancel = false;
    EXPECT_FALSE(CallAbandonable([blocker] { return blocker->Call(); },
                                 std::chrono::milliseconds(10), cancel));
    blocker->Release();
    blocker->AwaitEnds(2);  // the abandoned calls end later on their own
}

}  // namespace
}  // namespace vrbolan
