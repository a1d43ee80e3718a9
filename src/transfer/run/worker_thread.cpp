#include "transfer/run/worker_thread.h"

#include "platform/errors.h"
#include "platform/os/system_error_text.h"
#include "platform/text/utf.h"

namespace vrbolan {

WorkerThread::~WorkerThread() {
    SetActive(false);
    WaitFor();
}

void WorkerThread::SetActive(bool active) {
    if (active == Active()) {
        return;
    }
    if (!active) {
        stopRequested_.store(true);
        if (std::this_thread::get_id() != runId_.load() && onStop) {
            onStop();
        }
        return;
    }
    WaitFor();  // the previous run was asked to stop; its end is near
    stopRequested_.store(false);
    running_.store(true);
    if (onStart) {
        onStart();
    }
    thread_ = std::thread([this] { Run(); });
}

void WorkerThread::SetPriority(ThreadPriority priority) {
    priority_.store(priority);
    std::int64_t refused = 0;
    {
        std::lock_guard lock(tokenMutex_);
        if (token_) {
            refused = applyPriority(token_, priority);
        }
    }
    if (refused != 0) {
        throw Error(Utf16ToUtf8(SystemErrorText(refused)));
    }
}

void WorkerThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void WorkerThread::Run() {
    runId_.store(std::this_thread::get_id());
    {
        std::lock_guard lock(tokenMutex_);
        token_ = CurrentThreadToken();
        // Nobody to tell here: a refusal leaves the run at its priority.
        applyPriority(token_, priority_.load());
    }
    try {
        if (onRun) {
            onRun(*this);
        }
    } catch (...) {
        // A run ends silently, whatever ended it.
    }
    {
        std::lock_guard lock(tokenMutex_);
        ReleaseThreadToken(token_);
        token_ = 0;
    }
    {
        std::lock_guard lock(endMutex_);
        running_.store(false);
    }
    ended_.notify_all();
}

bool WorkerThread::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(endMutex_);
    return ended_.wait_for(lock, timeout, [this] { return !running_.load(); });
}

}  // namespace vrbolan
