#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/http_client.h"
#include "platform/os/locale.h"
#include "transfer/rules/partial_record.h"
#include "transfer/rules/retry_schedule.h"
#include "transfer/run/connections.h"
#include "transfer/run/first_connection.h"
#include "transfer/run/retry_wait.h"

namespace vrbolan {

struct DownloadSession;
class MessageBoxes;
class WorkerThread;
class PartialDisk;
class PartialFile;

struct RetrySettings {
    bool enabled = true;            // try again after the failures that waiting may cure
    RetryWaiter* waiter = nullptr;  // the real waits when not set
};

// The run of one download on the worker thread: the size query, what the
// partial file left by an earlier run is worth, the connections that fetch
// the rest (Connections), tries again by the retry schedule after a lost
// connection, and never appends a changed file to an old beginning. It
// records how the run ended in the session and owns the transfer client's
// events.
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

    // At most this many connections per download (1: the first one only).
    void SetMaxConnections(int count) { maxConnections_ = count; }
    // Where the partial file is kept (tests model a disk that loses what
    // was not flushed); the system's disk unless set.
    void SetDisk(PartialDisk& disk) { disk_ = &disk; }

    void QueryRemoteSize(const std::u16string& url);
    void DownloadFile(const std::u16string& url);

    // Any thread: ends the run's request, size query or wait between tries
    // at once, and every later one until ResetStop().
    void Stop();
    void ResetStop();

  private:
    // What the partial file holds that this run may continue.
    struct Resume {
        std::vector<ByteRange> onDisk;
        std::optional<std::string> validator;
        bool byteCheck = true;
    };

    std::int64_t RemoteFileSize(const std::u16string& url);
    template <class Try>
    void Retrying(RetrySchedule& schedule, Try attempt);
    bool WaitBeforeTry(std::chrono::seconds wait, int tryNumber);
    // `length`: of the partial file as found.
    Resume Prepare(PartialFile& file, const std::string& address, std::int64_t length);
    void FetchFile(RetrySchedule& schedule, PartialFile& file, FirstConnectionPolicy::Start start,
                   const std::vector<ByteRange>& onDisk);
    Connections::Setup ConnectionSetup() const;
    void SettleWholeFile(RetrySchedule& schedule, Connections& all, FirstConnectionPolicy& first);
    void FetchRest(Connections& all, FirstConnectionPolicy& first, bool confirmTail);
    void AskAboutWholeFile();
    void RecordEnd();
    bool Stopped() const;

    DownloadSession& session_;
    HttpClient& client_;
    MessageBoxes& boxes_;
    NumberSeparators separators_;
    RetrySettings retry_;
    PartialDisk* disk_;
    int maxConnections_ = kMostConnections;
    // The largest size the partial file reached in this run, in the version
    // it holds now: a try counts as progress only when it brings the file
    // beyond it, not when it fetches again bytes that were thrown away.
    std::int64_t furthest_ = 0;
    std::u16string partial_;  // the partial file of the current attempt
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;  // guards sizeClient_ and all_ against Stop() from another thread
    std::optional<HttpClient> sizeClient_;
    Connections* all_ = nullptr;  // the connections while the file is fetched
    ResponseHead sizeHead_;       // the size query's answer, to tell the file's version
};

}  // namespace vrbolan
