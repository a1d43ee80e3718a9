#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/http_client.h"
#include "platform/os/locale.h"
#include "transfer/overlap_check.h"
#include "transfer/parallel_fetch.h"
#include "transfer/partial_record.h"
#include "transfer/retry_schedule.h"
#include "transfer/retry_wait.h"

namespace vrbolan {

struct DownloadSession;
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

    // At most this many connections per download (1: the transfer's own only).
    void SetMaxConnections(int count) { maxConnections_ = count; }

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
    void FetchFile(RetrySchedule& schedule, const std::vector<ByteRange>& onDisk, bool partsListed);
    void FetchRest();
    void ResumeAfterCut();
    bool ShortHonestPiece(std::int64_t before, std::int64_t after) const;
    void OnBodyStart();
    void StartFromFirstByte(const ResponseHead& head, std::int64_t total);
    void StartAgainFromZero();
    void AdoptSize(std::int64_t total);
    void PublishSize();
    void EnsureRecord();
    void RecordEnd();
    bool Stopped() const;

    DownloadSession& session_;
    HttpClient& client_;
    MessageBoxes& boxes_;
    NumberSeparators separators_;
    RetrySettings retry_;
    std::u16string requestUrl_;  // the address of the current attempt, as sent
    std::u16string partial_;     // the partial file of the current attempt
    std::u16string partUrl_;     // where the main connection asks for its parts
    bool newTry_ = false;        // the next body is a try's first
    int maxConnections_ = kMostConnections;
    ParallelFetch* parallel_ = nullptr;  // the partial file's connections while it is fetched
    OverlapCheck* overlap_ = nullptr;    // the main GET's body on its way to that file
    std::int64_t requestedFrom_ = 0;     // the range start of that GET
    // The largest size the partial file reached in this run, in the version
    // it holds now: a try counts as progress only when it brings the file
    // beyond it, not when it fetches again bytes that were thrown away.
    std::int64_t furthest_ = 0;
    // The validator of the version whose beginning the partial file holds.
    std::optional<std::string> validator_;
    // Without a validator that the server named for these bytes, every
    // resumed try first proves by the file's last bytes that the server
    // still has the same file.
    bool byteCheck_ = false;
    bool restarted_ = false;               // the partial file was started again in this attempt
    std::optional<PartialRecord> record_;  // the record on disk, as far as this run knows
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;  // guards sizeClient_ and parallel_ against Stop() from another thread
    std::optional<HttpClient> sizeClient_;
    ResponseHead sizeHead_;  // the size query's answer, to tell the file's version
};

}  // namespace vrbolan
