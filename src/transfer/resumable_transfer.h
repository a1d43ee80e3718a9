#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/http_client.h"
#include "platform/os/locale.h"
#include "transfer/retry_schedule.h"
#include "transfer/retry_wait.h"

namespace vrbolan {

struct DownloadSession;
class FileStream;
class MessageBoxes;
class WorkerThread;

struct RetrySettings {
    bool enabled = true;            // try again after the failures that waiting may cure
    RetryWaiter* waiter = nullptr;  // the real waits when not set
};

// Downloads the session's file into its partial file on the worker thread,
// resuming from what an earlier attempt left, trying again by itself after
// a lost connection, and never appending a changed file to an old beginning.
// It records how the run ended in the session and owns the transfer
// client's events.
class ResumableTransfer {
  public:
    ResumableTransfer(DownloadSession& session, HttpClient& client, MessageBoxes& boxes,
                      NumberSeparators separators, RetrySettings retry = {});

    // Each activation of `worker` runs ThreadRun; each deactivation stops
    // the run (Stop) wherever it waits.
    void AttachTo(WorkerThread& worker);

    // The worker's run: one attempt, the question when the file is already
    // there, and the run's end.
    void ThreadRun(WorkerThread& worker);

    void QueryRemoteSize(const std::u16string& url);
    void DownloadFile(const std::u16string& url);

    // Any thread: ends the run's request, size query or wait between tries
    // at once, and every later one until ResetStop().
    void Stop();
    void ResetStop();

  private:
    std::int64_t RemoteFileSize(const std::u16string& url);
    template <class Try>
    void Retrying(RetrySchedule& schedule, Try attempt);
    bool WaitBeforeTry(std::chrono::seconds wait, int tryNumber);
    void FetchRest(const std::u16string& requestUrl);
    void OnBodyStart();
    bool ShowsOtherVersion(const ResponseHead& head) const;
    void StartAgainFromZero(std::int64_t total);
    void AdoptSize(std::int64_t total);
    void RememberValidator(const std::optional<std::string>& validator);
    void RecordEnd();
    bool Stopped() const;

    DownloadSession& session_;
    HttpClient& client_;
    MessageBoxes& boxes_;
    NumberSeparators separators_;
    RetrySettings retry_;
    std::u16string partial_;          // the partial file of the current attempt
    FileStream* file_ = nullptr;      // the partial file while a GET runs
    std::int64_t requestedFrom_ = 0;  // the range start of that GET
    // The largest size the partial file reached in this run: a try counts as
    // progress only when it brings the file beyond it, not when it fetches
    // again bytes that a restart from 0 threw away.
    std::int64_t furthest_ = 0;
    // The validator of the version whose beginning the partial file holds.
    std::optional<std::string> validator_;
    std::atomic<bool> stopping_{false};
    std::mutex sizeMutex_;  // guards sizeClient_ against Stop() from another thread
    std::optional<HttpClient> sizeClient_;
    ResponseHead sizeHead_;  // the size query's answer, to tell the file's version
};

}  // namespace vrbolan
