#pragma once

#include <string>

#include "session/download_session.h"

namespace vrbolan {

// The texts below take an empty `total` for a size that is not known: they
// then show the amount alone, and the status line no remaining time.

// The status line under the progress bar, running or paused; it ends with a space.
std::u16string StatusLine(bool paused, const std::u16string& remaining, const std::u16string& speed,
                          const std::u16string& transferred, const std::u16string& total);

// What the status line says when a run ended without the whole file: how
// far it came, why it ended, and that "Pokračuj" goes on; for a refused
// server the reason first, as going on would not help.
std::u16string EarlyEndLine(TransferOutcome outcome, const std::u16string& reason,
                            const std::u16string& transferred, const std::u16string& total);

// The status line while a run waits before its next try, starting with why
// the last one failed (`reason`, a few words); it ends with a space.
std::u16string RetryWaitLine(const std::u16string& reason, int secondsLeft, int tryNumber,
                             const std::u16string& transferred, const std::u16string& total);

// The line for the session as it stands: the wait when the run waits and is
// not paused, else StatusLine.
std::u16string SessionStatusLine(const DownloadSession& session, bool paused,
                                 const std::u16string& transferred, const std::u16string& total);

}  // namespace vrbolan
