// The line that waits before the next try says why the last one failed, and
// the run's final error says it in a sentence, for each kind of failure the
// loopback servers and the resolver give.
#include <gtest/gtest.h>

#include <functional>

#include "platform/text/utf.h"
#include "present/status_text.h"
#include "support/closed_port.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;

// Keeps the status line of the first wait, as the window would show it,
// and ends the run there.
class FirstWaitLine : public RetryWaiter {
  public:
    bool Wait(std::chrono::milliseconds duration, const std::function<bool()>&,
              const std::function<void(int)>& secondsLeft) override {
        secondsLeft(static_cast<int>(std::chrono::ceil<std::chrono::seconds>(duration).count()));
        line = SessionStatusLine(*session, false, u"0 B", u"");
        return false;
    }

    const DownloadSession* session = nullptr;
    std::u16string line;
};

TEST(WaitReasons, TheWaitAndTheFinalErrorSayWhatWentWrong) {
    const ServedFile file{.content = testing::RandomContent(100000, 5), .etag = "\"v1\""};
    // The size query is answered; the download's GET gets `fault`.
    const auto getsOnly = [&file](std::function<Answer()> fault) {
        return std::make_unique<TestServer>([&file, fault](const TestRequest& r) {
            return r.method == "GET" ? fault() : file.Respond(r);
        });
    };
    const testing::ClosedPort deadPort;
    HttpClientSettings impatient = HttpClientSettings::ForTransfer();
    // The server below stays silent for a minute, far beyond this.
    impatient.readTimeout = std::chrono::seconds(1);
    struct Case {
        const char* name;
        std::unique_ptr<TestServer> server;  // none: the address alone
        std::u16string url;
        std::u16string line;  // the wait's line up to the amounts
        std::string error;    // in the final error
        HttpClientSettings settings = HttpClientSettings::ForTransfer();
    };
    Case cases[] = {
        {"nothing listens on the port", nullptr,
         u"http://127.0.0.1:" + AsciiToUtf16(std::to_string(deadPort.Port())) + u"/app.exe",
         u"Spojení odmítnuto, další pokus za 1 s (2. pokus)", "Server 127.0.0.1 odmítl spojení."},
        {"a name that does not resolve", nullptr, u"http://vrbolan-test.invalid/app.exe",
         u"Adresa nenalezena, další pokus za 1 s (2. pokus)",
         "Adresu vrbolan-test.invalid se nepodařilo najít"},
        {"a server that never answers the download",
         getsOnly([] { return Answer().Wait(60000); }),
         {},
         u"Server neodpovídá, další pokus za 1 s (2. pokus)",
         "Server příliš dlouho neodpovídá.",
         impatient},
        {"a connection closed before the answer",
         getsOnly([] { return Answer().Close(); }),
         {},
         u"Spojení přerušeno, další pokus za 1 s (2. pokus)",
         "Server ukončil spojení"},
        {"a busy server",
         getsOnly([] { return Answer().Send(testing::Reply(503, "busy", "Retry-After: 7\r\n")); }),
         {},
         u"Server je přetížen (HTTP 503), další pokus za 7 s (2. pokus)",
         "(HTTP 503)"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        FirstWaitLine wait;
        testing::TransferRig rig(dir.Text(), true, &wait, c.settings);
        wait.session = &rig.session;
        rig.transfer.SetMaxConnections(1);
        rig.Run(c.server ? c.server->Url("/app.exe") : c.url);

        EXPECT_EQ(wait.line.substr(0, c.line.size()), c.line) << Utf16ToUtf8(wait.line);
        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kFailed);
        const std::string error = Utf16ToUtf8(rig.session.OutcomeReason.Get());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vrbolan
