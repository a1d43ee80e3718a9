#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/errors.h"
#include "platform/os/sliced_wait.h"

namespace vrbolan {

// Runs `work`, a blocking call that nothing can interrupt (a host-name
// lookup), on a thread of its own and waits for its result in slices that
// watch `cancel`. When `cancel` is set (NetworkError) or `timeout` passes
// (nothing), the caller goes on at once and the thread is left to finish
// alone; its late result is released there. Errors of `work` pass on.
template <class Work>
auto CallAbandonable(Work work, std::chrono::milliseconds timeout, const std::atomic<bool>& cancel)
    -> std::optional<decltype(work())> {
    using Result = decltype(work());
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        std::exception_ptr error;
        bool finished = false;
    };
    const auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)]() mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->error = error;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(shared->mutex);
    while (!shared->finished) {
        if (cancel.load()) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        shared->done.wait_for(
            lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kWaitSlice));
    }
    if (shared->error) {
        std::rethrow_exception(shared->error);
    }
    return std::move(shared->result);
}

}  // namespace vrbolan
