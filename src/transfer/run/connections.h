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
#include "platform/os/locale.h"
#include "transfer/rules/connection_controller.h"
#include "transfer/rules/range_plan.h"
#include "transfer/rules/rate_window.h"

namespace vrbolan {

struct DownloadSession;
class PartialFile;

// The end of a connection's part came before the end of its answer: the
// connection stops there and goes for another part.
class PartEnded : public std::exception {
  public:
    const char* what() const noexcept override { return "part ended"; }
};

// The connections of one download and what they share: the plan of parts,
// the partial file they write through, the controller that adds helper
// connections while they make the download faster and drops them when
// not. The first connection runs on the caller's thread (the worker), each
// helper on a thread of its own; all run the same loop (Connection). Every
// byte goes through the plan: it is written only where the writing
// connection's part is, and counted once it is in the file.
class Connections {
  public:
    static constexpr int kFirst = 0;

    struct Setup {
        HttpClient* firstClient = nullptr;  // the first connection's, to close its request
        HttpClientSettings helperSettings;
        NumberSeparators separators;
        ConnectionController::Tuning tuning;  // its cap: the most connections at once
    };

    // `plan` says what is on disk.
    Connections(DownloadSession& session, Setup setup, PartialFile& file, RangePlan plan);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // What the first connection learned of the file: where the helpers ask
    // (the address that answered after redirects, so that behind a
    // redirector they reach the same server), the version's validator
    // (helpers go only with one), whether the server honours ranges and
    // sends the bytes as stored.
    void SetVersion(HttpUrl answeredUrl, std::optional<std::string> validator, bool rangesHonoured,
                    bool asStored);
    // The size became known, or changed with a new version. The plan holds
    // the run's size; the session's is published from it here and in
    // StartAgain only.
    void SetSize(std::int64_t size);

    // What a helper needs to ask for a part: where, and which version.
    struct HelperView {
        HttpUrl url;
        std::optional<std::string> validator;
        std::int64_t size = -1;
    };
    HelperView ForHelpers() const;

    // Connection `id`'s next part; waits while the others hold all that is
    // left. Nothing once every byte is on disk or `stop` says so. `client`
    // (its own) may ask again if its last request was closed to hand over.
    std::optional<Span> TakePart(int id, HttpClient& client, const std::function<bool()>& stop);
    // What connection `id` has still to fetch of its part.
    std::optional<Span> Remaining(int id) const;
    // Writes as much of `data` as belongs to connection `id`'s part at its
    // position. PartEnded when the part ends before `data` does, or with it
    // while the answer goes on. NetworkError (a failed try) when the data
    // would run past `bodyEnd` (-1: nothing bounds it), the end its answer
    // announced: nothing of that piece is written.
    void Write(int id, const char* data, std::size_t size, std::int64_t bodyEnd);
    // A body of connection `id` begins; `newTry`: a try of the first
    // connection begins, from which the speed is reckoned.
    void BodyBegins(int id, bool newTry);
    // A connection brought bytes (`client` is its own).
    void Progress(HttpClient& client);
    // The answer of a file of unknown size ended cleanly: the file ends there.
    void EndsAt(std::int64_t size);

    // Whether connection `id`'s request was closed to hand its part to
    // another connection (true once per closing); then its `client` may ask
    // again, unless `stop` says so or the run was stopped. The abort flag of
    // a connection's client changes only under this class's lock.
    bool Reopen(int id, HttpClient& client, const std::function<bool()>& stop);
    // Another version: every helper stopped, the file emptied, the first
    // connection alone from byte 0.
    void StartAgain(std::int64_t size);
    // No helper again in this run (a server that ignores ranges for them,
    // or a helper that saw another version than the first connection):
    // the running ones stop and their parts go back.
    void HelpersOff();
    // Any thread: the run stops; every connection's request ends, the
    // first connection's too, and no helper is added again.
    void Stop();
    // Stops and joins every helper.
    void Finish();

    bool Complete() const;
    std::int64_t OnDisk() const;
    std::int64_t Size() const;

  private:
    struct Helper;

    void Steer();
    void GiveUpUnansweredLocked(std::chrono::steady_clock::time_point now);
    bool MayWiden() const;
    int AddHelpers(int count);  // how many it made
    int MakeHelpersLocked(int count);
    bool StalledLocked(std::chrono::steady_clock::time_point now) const;
    void NotAwaitedLocked(int id, std::chrono::steady_clock::time_point now);
    void DropAdded(int count);
    void RunHelper(Helper& helper);
    std::optional<Span> TakeOverCrawler(int id);
    void CutLocked(int id);
    bool SpendCutLocked(int id, HttpClient& client, const std::function<bool()>& stop);
    void StopHelpers();
    void StopHelpersLocked();
    int RunningLocked() const;
    void JoinHelpers();

    DownloadSession& session_;
    Setup setup_;
    PartialFile& file_;
    mutable std::mutex mutex_;
    std::condition_variable changedParts_;  // a part was freed or the plan completed
    RangePlan plan_;
    std::optional<ConnectionController> controller_;
    std::vector<std::unique_ptr<Helper>> helpers_;
    std::map<int, RateWindow> rates_;  // by connection
    std::set<int> cut_;                // connections whose request was closed to hand over
    int nextId_ = 1;
    HttpUrl answeredUrl_;     // for the helpers
    std::vector<int> added_;  // the helpers added last, together
    std::set<int> starting_;  // added together, their first byte not yet in
    std::chrono::steady_clock::duration startLatency_{};  // the slowest first byte among them
    std::optional<std::string> validator_;
    bool rangesHonoured_ = false;
    bool asStored_ = false;
    std::atomic<bool> helpersOff_{false};  // for the rest of the run
    bool spaceShort_ = false;
    std::atomic<bool> closing_{false};  // helpers are being stopped: none is added
    std::atomic<bool> stopped_{false};  // the run stops: no request starts again
    bool holes_ = false;                // the file may have holes
    bool ending_ = false;               // the steering thread ends
    std::condition_variable steering_;
    std::thread steerer_;  // adds and drops helpers
};

}  // namespace vrbolan
