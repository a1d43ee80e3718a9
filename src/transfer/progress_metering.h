#pragma once

#include <chrono>
#include <cstdint>

#include "platform/os/locale.h"

namespace vrbolan {

struct DownloadSession;
class HttpClient;

using MeterClock = std::chrono::steady_clock;

// The body of the current request began.
void IdHTTPxWorkBegin(DownloadSession& session, MeterClock::time_point now);

// `count` body bytes of the current request have arrived: the amount on
// disk, the speed and the remaining time, as numbers and texts; and the end
// of the request once a stop has been asked for.
void IdHTTPxWork(DownloadSession& session, HttpClient& client, std::int64_t count,
                 MeterClock::time_point now, const NumberSeparators& separators);

// The progress range and position in kilobytes, for the taskbar.
std::int64_t ProgressMaxKB(const DownloadSession& session);
std::int64_t ProgressPositionKB(const DownloadSession& session);

}  // namespace vrbolan
