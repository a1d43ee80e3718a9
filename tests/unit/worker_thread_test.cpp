#include "transfer/run/worker_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <stdexcept>

namespace vrbolan {
namespace {

// A gate the test opens to let a run finish.
class Gate {
  public:
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(WorkerThread, OneRunPerActivationAndActiveOnlyWhileRunning) {
    WorkerThread worker;
    std::atomic<int> runs{0};
    Gate gate;
    worker.onRun = [&](WorkerThread&) {
        ++runs;
        gate.Pass();
    };
    EXPECT_FALSE(worker.Active());
    worker.SetActive(true);
    EXPECT_TRUE(worker.Active());
    worker.SetActive(true);  // already active: nothing
    EXPECT_FALSE(worker.WaitForEnd(std::chrono::milliseconds(20)));
    gate.Open();
    EXPECT_TRUE(worker.WaitForEnd(std::chrono::seconds(10)));
    worker.WaitFor();
    EXPECT_FALSE(worker.Active());
    worker.SetActive(true);  // a new run after the first ended
    worker.WaitFor();
    EXPECT_EQ(runs.load(), 2);
}

TEST(WorkerThread, DeactivationAsksToStopAndCallsTheStopHookOnce) {
    WorkerThread worker;
    Gate gate;
    std::atomic<int> stops{0}, starts{0};
    worker.onStart = [&] { ++starts; };
    worker.onStop = [&] {
        ++stops;
        gate.Open();  // what aborting the connection does for a real run
    };
    worker.onRun = [&](WorkerThread& w) {
        gate.Pass();
        EXPECT_TRUE(w.StopRequested());
    };
    worker.SetActive(true);
    worker.SetActive(false);
    EXPECT_FALSE(worker.Active());
    worker.SetActive(false);  // already inactive: nothing
    worker.WaitFor();
    EXPECT_EQ(stops.load(), 1);
    EXPECT_EQ(starts.load(), 1);
}

TEST(WorkerThread, ARunThatEndsItselfCallsNoStopHook) {
    WorkerThread worker;
    std::atomic<int> stops{0};
    worker.onStop = [&] { ++stops; };
    worker.onRun = [](WorkerThread& w) { w.SetActive(false); };
    worker.SetActive(true);
    worker.WaitFor();
    EXPECT_EQ(stops.load(), 0);
    EXPECT_FALSE(worker.Active());
}

TEST(WorkerThread, AnErrorEndsTheRunSilently) {
    WorkerThread worker;
    worker.onRun = [](WorkerThread&) { throw std::runtime_error("boom"); };
    worker.SetActive(true);
    worker.WaitFor();
    EXPECT_FALSE(worker.Active());
    worker.SetActive(true);  // and the component works on
    worker.WaitFor();
}

// Lowering needs no privileges on either system, so both paths are checked
// with the lowest priority: set before a run, and set while a run goes on.
TEST(WorkerThread, PriorityReachesTheRunningAndLaterRuns) {
    WorkerThread worker;
    std::atomic<ThreadPriority> seen{ThreadPriority::kNormal};
    worker.onRun = [&](WorkerThread&) { seen = CurrentThreadPriority(); };
    worker.SetPriority(ThreadPriority::kLowest);
    worker.SetActive(true);
    worker.WaitFor();
    EXPECT_EQ(seen.load(), ThreadPriority::kLowest) << "applied to a later run";

    WorkerThread running;
    Gate started, changed;
    running.onRun = [&](WorkerThread&) {
        started.Open();
        changed.Pass();
        seen = CurrentThreadPriority();
    };
    seen = ThreadPriority::kNormal;
    running.SetActive(true);
    started.Pass();  // the run has begun with normal priority
    running.SetPriority(ThreadPriority::kLowest);
    changed.Open();
    running.WaitFor();
    EXPECT_EQ(seen.load(), ThreadPriority::kLowest) << "applied to the running thread at once";
}

TEST(WorkerThread, ReleasingStopsAndWaits) {
    std::atomic<bool> ended{false};
    Gate gate;
    {
        WorkerThread worker;
        worker.onStop = [&] { gate.Open(); };
        worker.onRun = [&](WorkerThread&) {
            gate.Pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
        };
        worker.SetActive(true);
    }
    EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace vrbolan
