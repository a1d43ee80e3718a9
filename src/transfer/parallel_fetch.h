#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/os/file_stream.h"
#include "platform/os/locale.h"
#include "platform/os/output_stream.h"
#include "transfer/connection_controller.h"
#include "transfer/partial_record.h"
#include "transfer/range_plan.h"
#include "transfer/rate_window.h"

namespace vrbolan {

struct DownloadSession;

// The end of a connection's part came before the end of its answer: the
// connection stops there and goes for another part.
class PartEnded : public std::exception {
  public:
    const char* what() const noexcept override { return "part ended"; }
};

class ParallelFetch;

// A connection's body on its way into its part of the partial file; ends
// the request with PartEnded where the part ends.
class PartWriter : public OutputStream {
  public:
    PartWriter(ParallelFetch& fetch, int id) : fetch_(fetch), id_(id) {}
    void Write(const char* data, std::size_t size) override;

  private:
    ParallelFetch& fetch_;
    int id_;
};

// One download's partial file, fetched by the transfer's own connection
// (the main one, on the worker thread) and by helper connections that it
// adds while they make the download faster. Every byte goes through the
// plan: it is written only where the writing connection's part is, and
// counted once it is on disk. While the main connection writes alone, the
// file stays one plain beginning; from the first helper on, the record
// lists the parts on disk, claiming only bytes flushed before it was written.
class ParallelFetch {
  public:
    static constexpr int kMain = 0;

    struct Setup {
        std::u16string partialPath;
        HttpClient* mainClient = nullptr;  // the main connection's, to close its request
        HttpClientSettings helperSettings;
        NumberSeparators separators;
        ConnectionController::Tuning tuning;  // its cap: the most connections at once
    };

    // `plan` says what is on disk; `ranged`: the record lists parts already.
    ParallelFetch(DownloadSession& session, Setup setup, FileStream& file, RangePlan plan,
                  bool ranged);
    ~ParallelFetch();
    ParallelFetch(const ParallelFetch&) = delete;
    ParallelFetch& operator=(const ParallelFetch&) = delete;

    // What the main connection learned of the file: the address asked for
    // (which the record keeps), the one that answered after redirects (which
    // the helpers ask, so that behind a redirector they reach the same
    // server), the version's validator (helpers go only with one), whether
    // the server honours ranges and sends the bytes as stored.
    void SetVersion(std::u16string askedUrl, std::u16string answeredUrl,
                    std::optional<std::string> validator, bool rangesHonoured, bool asStored);
    // The size became known, or changed with a new version.
    void SetSize(std::int64_t size);

    // The main connection's next part; waits while the helpers hold all that
    // is left. Nothing once every byte is on disk, or when `stopped` says so.
    std::optional<Span> MainPart(const std::function<bool()>& stopped);
    // What connection `id` has still to fetch of its part.
    std::optional<Span> Remaining(int id) const;
    // Writes as much of `data` as belongs to connection `id`'s part at its
    // position; returns how much that was.
    std::size_t Write(int id, const char* data, std::size_t size);
    // A body of connection `id` begins; for the main connection, `newTry`
    // says that it is a try's first, from which the speed is reckoned.
    void BodyBegins(int id, bool newTry = false);
    // A connection brought bytes (`client` is its own).
    void Progress(HttpClient& client);

    // Another version: every helper stopped, the file emptied and its
    // record removed, the main connection alone from byte 0.
    void StartAgain(std::int64_t size);
    // A helper saw another version of the file on the server; its size
    // then, -1 when it did not say.
    bool Changed() const;
    std::int64_t ChangedSize() const;
    // The main connection's request was closed to hand its part to another
    // connection (true once per closing).
    bool TakeMainCut();
    // Any thread: every helper stops.
    void StopHelpers();
    // Stops and joins every helper; writes the record when it lists parts.
    void Finish();

    bool Complete() const;
    std::int64_t OnDisk() const;
    std::int64_t Size() const;
    bool Ranged() const;

  private:
    struct Helper;

    void Steer();
    bool MayWiden() const;
    int AddHelpers(int count);  // how many it made
    bool StalledLocked(std::chrono::steady_clock::time_point now) const;
    void NotAwaitedLocked(int id, std::chrono::steady_clock::time_point now);
    void DropAdded(int count);
    void RunHelper(Helper& helper);
    void FetchHelperPart(Helper& helper, Span part);
    void MarkChanged(std::int64_t newSize);
    std::optional<Span> TakeOverCrawler(int id);
    void CutLocked(int id);
    void SaveRanges();
    void SaveRangesHolding();  // with saveMutex_ held
    int RunningLocked() const;
    void JoinHelpers();

    DownloadSession& session_;
    Setup setup_;
    FileStream& file_;
    mutable std::mutex mutex_;
    std::condition_variable changedParts_;  // a part was freed or the plan completed
    RangePlan plan_;
    std::optional<ConnectionController> controller_;
    std::vector<std::unique_ptr<Helper>> helpers_;
    std::map<int, RateWindow> rates_;  // by connection
    int nextId_ = 1;
    std::u16string url_;          // for the record
    std::u16string answeredUrl_;  // for the helpers
    std::vector<int> added_;      // the helpers added last, together
    std::set<int> starting_;      // added together, their first byte not yet in
    std::chrono::steady_clock::duration startLatency_{};  // the slowest first byte among them
    std::optional<std::string> validator_;
    bool rangesHonoured_ = false;
    bool asStored_ = false;
    bool rangesIgnored_ = false;  // a range was answered with the whole file
    bool spaceShort_ = false;
    bool changed_ = false;
    std::int64_t changedSize_ = -1;
    bool closing_ = false;  // helpers are being stopped: none is added
    bool mainCut_ = false;
    bool ranged_;
    std::mutex saveMutex_;  // one record at a time, and none while the file is emptied
    std::chrono::steady_clock::time_point savedAt_{};
    bool ending_ = false;  // the steering thread ends
    std::condition_variable steering_;
    std::thread steerer_;  // adds and drops helpers, writes the record
};

}  // namespace vrbolan
