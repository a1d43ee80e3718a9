#include "present/status_text.h"

#include "platform/text/utf.h"
#include "session/download_session.h"

namespace vrbolan {
namespace {

// How much arrived, and of what total when the size is known.
std::u16string Amount(const std::u16string& transferred, const std::u16string& total) {
    return total.empty() ? transferred : transferred + u" z " + total;
}

}  // namespace

std::u16string StatusLine(bool paused, const std::u16string& remaining, const std::u16string& speed,
                          const std::u16string& transferred, const std::u16string& total) {
    const std::u16string start = paused ? u"PAUZA: " : u"";
    if (total.empty()) {
        // Without a size nothing can be estimated.
        return start + u"Rychlost " + speed + u", staženo " + transferred + u" ";
    }
    return start + u"Odhad stažení " + remaining + u", rychlost " + speed + u", staženo " +
           Amount(transferred, total) + u" ";
}

std::u16string EarlyEndLine(TransferOutcome outcome, const std::u16string& reason,
                            const std::u16string& transferred, const std::u16string& total) {
    // What to do comes before the reason, which may be long and is cut off
    // at the window's edge.
    const std::u16string amounts = u" (" + Amount(transferred, total) + u")";
    if (outcome == TransferOutcome::kStopped) {
        return u"Stahování bylo přerušeno" + amounts + u", pokračujte tlačítkem Pokračuj.";
    }
    if (outcome == TransferOutcome::kRefused) {
        return u"Stahování odmítnuto. " + reason + u" Staženo " + Amount(transferred, total) + u".";
    }
    return u"Stahování selhalo" + amounts + u", pokračujte tlačítkem Pokračuj. " + reason;
}

std::u16string RetryWaitLine(const std::u16string& reason, int secondsLeft, int tryNumber,
                             const std::u16string& transferred, const std::u16string& total) {
    std::u16string line = reason;
    if (!line.empty() && line[0] >= u'a' && line[0] <= u'z') {
        line[0] = static_cast<char16_t>(line[0] - u'a' + u'A');
    }
    return line + u", další pokus za " + AsciiToUtf16(std::to_string(secondsLeft)) + u" s (" +
           AsciiToUtf16(std::to_string(tryNumber)) + u". pokus), staženo " +
           Amount(transferred, total) + u" ";
}

std::u16string SessionStatusLine(const DownloadSession& session, bool paused,
                                 const std::u16string& transferred, const std::u16string& total) {
    const int tryNumber = session.RetryTry.load();
    if (tryNumber > 0 && !paused) {
        return RetryWaitLine(session.RetryReason.Get(), session.RetrySecondsLeft.load(), tryNumber,
                             transferred, total);
    }
    return StatusLine(paused, session.RemainingText.Get(), session.SpeedText.Get(), transferred,
                      total);
}

}  // namespace vrbolan
