#include "transfer/run/progress_metering.h"

#include <cmath>
#include <limits>

#include "platform/http/http_client.h"
#include "present/size_time_texts.h"
#include "session/download_session.h"

namespace vrbolan {

namespace {

// The texts are read every 150 ms; making them at most this often keeps the
// work events cheap when pieces arrive thousands of times a second.
constexpr auto kTextInterval = std::chrono::milliseconds(50);

}  // namespace

void IdHTTPxWorkBegin(DownloadSession& session, MeterClock::time_point now) {
    session.TransferStart = now;
    session.TextsMadeAt = MeterClock::time_point::min();  // the first event makes them
}

void IdHTTPxWork(DownloadSession& session, HttpClient& client, std::int64_t count,
                 MeterClock::time_point now, const NumberSeparators& separators) {
    session.TransferredTotal.store(count + session.ResumeOffset);

    // A monotonic clock: a change of the system time or a body longer than a
    // day does not distort the speed.
    const double elapsed = std::chrono::duration<double>(now - session.TransferStart).count();
    if (elapsed > 0.0) {
        session.SpeedKBps = static_cast<double>(count) / 1024.0 / elapsed;
    }
    if (session.TextsMadeAt == MeterClock::time_point::min() ||
        now - session.TextsMadeAt >= kTextInterval) {
        session.TextsMadeAt = now;
        MakeTexts(session, separators);
    }

    if (session.StopRequested.load() && client.Connected()) {
        client.Disconnect();
    }
}

void MakeTexts(DownloadSession& session, const NumberSeparators& separators) {
    constexpr double kMaxShownSpeed = 1e15;  // keeps the rounding below in range
    const double shown = std::min(std::round(session.SpeedKBps), kMaxShownSpeed);
    session.SpeedText.Set(FormatGrouped(static_cast<std::int64_t>(shown), separators) + u" KB/s");

    if (session.SpeedKBps > 0.0) {
        // A position beyond the maximum leaves nothing to do, not a negative time.
        const std::int64_t remaining =
            std::max<std::int64_t>(0, session.ProgressMax.load() - session.ProgressPosition.load());
        const double seconds = static_cast<double>(remaining) / 1024.0 / session.SpeedKBps;
        const auto clamped = static_cast<std::int32_t>(
            std::min(seconds, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
        session.RemainingText.Set(RemainingTimeText(clamped));
    }
}

std::int64_t ProgressMaxKB(const DownloadSession& session) {
    return session.ProgressMax.load() / 1024;
}

std::int64_t ProgressPositionKB(const DownloadSession& session) {
    return session.ProgressPosition.load() / 1024;
}

}  // namespace vrbolan
