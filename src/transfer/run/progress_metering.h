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
// disk and the speed at every event, the texts when due (MakeTexts), and the
// end of the request once a stop has been asked for.
void IdHTTPxWork(DownloadSession& session, HttpClient& client, std::int64_t count,
                 MeterClock::time_point now, const NumberSeparators& separators);

// The speed text and the remaining-time text from the current numbers;
// IdHTTPxWork makes them at most every 50 ms and at a request's first event.
void MakeTexts(DownloadSession& session, const NumberSeparators& separators);

// The progress range and position in kilobytes, for the taskbar.
std::int64_t ProgressMaxKB(const DownloadSession& session);
std::int64_t ProgressPositionKB(const DownloadSession& session);

}  // namespace vrbolan
