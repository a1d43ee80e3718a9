#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/text/guarded_text.h"

namespace vrbolan {

// How the last run of the transfer ended; the completion renames only a
// complete file.
enum class TransferOutcome {
    kNone,          // no run has ended yet
    kComplete,      // the partial file holds the whole file
    kKeptComplete,  // it already did, and the user chose not to download it again
    kStopped,       // paused, cancelled or closed
    kFailed,        // see OutcomeReason
    kRefused,       // the server was refused as insecure (OutcomeReason says why);
                    // going on brings the same refusal until that changes
};

// The one record of the one download, shared by both windows, the timers and
// the worker. Fields that cross threads are atomics or GuardedText; the rest
// stay on one thread (worker-only fields are handed from run to run by the
// join that precedes every new run).
struct DownloadSession {
    // Transfer group.
    GuardedText DownloadId;
    GuardedText SoftwareName;
    GuardedText DownloadURL;
    GuardedText SpeedText;
    GuardedText RemainingText;
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> Paused{false};
    std::atomic<bool> AlreadyComplete{false};
    std::atomic<std::int64_t> TransferredTotal{0};
    bool ResumeExisting = false;    // worker
    std::int64_t RemoteSize = 0;    // worker
    std::int64_t ResumeOffset = 0;  // worker
    GuardedText TempFilePath;
    std::chrono::steady_clock::time_point TransferStart{};  // worker
    std::atomic<std::int64_t> ProgressMax{100};
    std::atomic<std::int64_t> ProgressPosition{10};
    double SpeedKBps = 0.0;  // worker
    // When the speed and time texts were last made (worker); see IdHTTPxWork.
    std::chrono::steady_clock::time_point TextsMadeAt{};
    std::atomic<TransferOutcome> Outcome{TransferOutcome::kNone};
    GuardedText OutcomeReason;
    // While a run waits before trying again: the number of the coming try and
    // the whole seconds left, both 0 while it does not wait; and why the last
    // try failed, in a few words (set before RetryTry).
    std::atomic<int> RetryTry{0};
    std::atomic<int> RetrySecondsLeft{0};
    GuardedText RetryReason;
    // How many connections fetch the file now; 0 while none does.
    std::atomic<int> Connections{0};

    // Settings group.
    GuardedText DownloadDirSetting;
    std::u16string DefaultActionSetting;  // GUI
    std::u16string InstallToolSetting;    // GUI
    bool FirstRun = false;                // GUI
};

// The folder that receives the download, as the user last chose it.
inline std::u16string GetDownloadDir(const DownloadSession& session) {
    return session.DownloadDirSetting.Get();
}

// The one way the known size changes (`size` <= 0: not known), on the
// worker: the transfer's RemoteSize, and the window's total, which shows an
// unknown size as no total at all (never as the progress bar's own maximum).
inline void PublishSize(DownloadSession& session, std::int64_t size) {
    session.RemoteSize = size > 0 ? size : 0;
    session.ProgressMax.store(size > 0 ? size : -1);
}

}  // namespace vrbolan
