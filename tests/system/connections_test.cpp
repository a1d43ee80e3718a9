// One download over several connections against a scripted server that
// limits each connection's rate: helpers are added, and every way a helper's
// answer can go wrong leaves the server's file byte for byte, never a mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/text/utf.h"
#include "support/record_checks.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"
#include "transfer/disk/record_file.h"
#include "transfer/rules/connection_controller.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::RandomContent;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;

constexpr std::size_t kSize = 4 << 20;

// About 1.3 MB/s per connection: one connection would take three seconds.
Answer Limited(const Answer& whole) {
    return testing::Paced(whole, 32 * 1024, 25);
}

// A helper asks for a closed range in one version.
bool FromHelper(const TestRequest& r) {
    const auto range = r.Header("Range");
    return r.Header("If-Match") && range && range->back() != '-';
}

std::string Head206(std::int64_t first, std::int64_t last, std::int64_t total, std::int64_t length,
                    const std::string& etag = "\"v1\"") {
    return "HTTP/1.1 206 Partial\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(last) + "/" + std::to_string(total) + "\r\nETag: " + etag +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class SeveralConnections : public ::testing::Test {
  protected:
    ScratchDir dir;
    testing::TransferRig rig{dir.Text()};
    const std::string content = RandomContent(kSize, 5);

    void Run(TestServer& server) {
        rig.Run(server.Url("/app.exe"));
        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
            << Utf16ToUtf8(rig.session.OutcomeReason.Get());
    }
    std::string Got() const { return ReadWholeFile(dir.Fs() / "app.exe.temp"); }
    static std::set<int> HelperConnections(const TestServer& server) {
        std::set<int> ids;
        for (const TestRequest& r : server.Requests()) {
            if (FromHelper(r)) {
                ids.insert(r.connection);
            }
        }
        return ids;
    }
};

TEST_F(SeveralConnections, HelpersFetchPartsAtOnceAndTheRecordListsThem) {
    const ServedFile file{.content = content, .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return Limited(file.Respond(r)); });
    const auto start = std::chrono::steady_clock::now();
    Run(server);
    const auto ran = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Got(), content);
    EXPECT_GE(HelperConnections(server).size(), 1u);
    for (const TestRequest& r : server.Requests()) {
        if (FromHelper(r)) {
            EXPECT_EQ(r.Header("If-Match"), "\"v1\"");
            EXPECT_EQ(r.Header("Accept-Encoding"), "identity");
        }
    }
    const StoredRecord stored = LoadRecord(dir.Text() + u"/app.exe.temp");
    EXPECT_TRUE(testing::NamesTheVersion(stored.record, {stored.record.url, kSize, "\"v1\"", {}}));
    EXPECT_EQ(rig.session.TransferredTotal.load(), static_cast<std::int64_t>(kSize));
    // The speed is all connections' bytes over the run's time, about what
    // the whole file over the run's time makes; not one connection's burst
    // over a moment, which showed hundreds of times that.
    // Twice that is the bound: a loaded machine (a sanitizer build beside
    // other tests) spends a while on the size query, outside the speed's time.
    EXPECT_LE(rig.session.SpeedKBps * 1024.0,
              2.0 * static_cast<double>(kSize) / std::chrono::duration<double>(ran).count());
}

// Whatever a helper's answer does wrong, the file is the server's, and the
// server is not asked over another connection again in this run.
TEST_F(SeveralConnections, AHelperWhoseAnswerIsWrongWritesNothing) {
    struct Case {
        const char* name;
        // The answer to the first helper request (the later ones are right).
        std::function<Answer(const TestRequest&, std::int64_t first, std::int64_t last)> wrong;
    };
    const std::string junk(kSize, 'x');
    const Case cases[] = {
        {"the whole file to a range",
         [&](const TestRequest&, std::int64_t, std::int64_t) {
             return Answer().Send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " +
                                  std::to_string(kSize) + "\r\n\r\n" + junk);
         }},
        {"another start",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             return Answer().Send(Head206(first - 1, last, kSize, last - first + 2) +
                                  junk.substr(0, last - first + 2));
         }},
        {"beyond the end asked",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             return Answer().Send(Head206(first, last + 1, kSize, last - first + 2) +
                                  junk.substr(0, last - first + 2));
         }},
        {"no length, and more than its range says",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             const std::int64_t end = first + (last + 1 - first) / 2;
             return Answer()
                 .Send("HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes " +
                       std::to_string(first) + "-" + std::to_string(end - 1) + "/" +
                       std::to_string(kSize) + "\r\n\r\n" + content.substr(first, end - first) +
                       junk.substr(0, last + 1 - end))
                 .Close();
         }},
        {"no Content-Range",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             return Answer().Send("HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Length: " +
                                  std::to_string(last - first + 1) + "\r\n\r\n" +
                                  junk.substr(0, last - first + 1));
         }},
        {"503 with Retry-After",
         [&](const TestRequest&, std::int64_t, std::int64_t) {
             return Answer().Send(testing::Reply(503, "busy", "Retry-After: 3600\r\n"));
         }},
        {"a reset before the body",
         [&](const TestRequest&, std::int64_t, std::int64_t) { return Answer().Reset(); }},
    };
    // One helper at a time: a second one asked before the first answer came
    // would not be a helper after the refusal.
    rig.transfer.SetMaxConnections(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServedFile file{.content = content, .etag = "\"v1\""};
        std::mutex mutex;
        int helperRequests = 0;
        TestServer server([&](const TestRequest& r) {
            if (FromHelper(r)) {
                std::lock_guard lock(mutex);
                if (++helperRequests == 1) {
                    return c.wrong(r, testing::RangeStart(r), *testing::RangeLast(r));
                }
            }
            return Limited(file.Respond(r));
        });
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        Run(server);
        EXPECT_EQ(Got(), content);
        EXPECT_EQ(HelperConnections(server).size(), 1u) << "no helper after the refusal";
    }
}

// A file that changes on the server while helpers fetch, however the change
// shows to a helper (a 412, or a server that ignores If-Match and sends the
// new version's part): no helper asks again in this run, and the file holds
// one version whole. While the first connection's answer still runs over
// the parts the helpers give back, it brings them in its version; when it
// was waiting for the helpers, its next request, conditional on its
// version, brings the new version whole from byte 0.
TEST_F(SeveralConnections, AFileThatChangesBetweenConnectionsIsFetchedAgainWhole) {
    struct Case {
        const char* name;
        std::size_t newSize;
        bool ignoreIfMatch;
        int changeAt;     // the helper request that finds the new version
        bool newVersion;  // the file ends as the new version, not the first
    };
    const Case cases[] = {
        {"412, same size", kSize, false, 1, false},
        {"412, another size", kSize + 1000, false, 1, false},
        {"another version's part, same size", kSize, true, 1, false},
        {"another total", kSize + 1000, true, 1, false},
        {"412 while the first connection waits", kSize, false, 2, true},
    };
    // One helper at a time: helpers started together may each have asked
    // before the first answer shows the change, which nothing can call back.
    rig.transfer.SetMaxConnections(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string second = RandomContent(c.newSize, 6);
        ServedFile file{.content = content, .etag = "\"v1\""};
        std::mutex mutex;
        int helperRequests = 0;
        TestServer server([&](const TestRequest& r) {
            std::lock_guard lock(mutex);
            if (!FromHelper(r)) {
                return Limited(file.Respond(r));
            }
            const int n = ++helperRequests;
            if (n == 1 && c.changeAt == 2) {
                // An honest short answer, a quarter of the range: the main
                // connection ends its own part first and waits.
                const std::int64_t first = testing::RangeStart(r);
                const std::int64_t end = first + (*testing::RangeLast(r) + 1 - first) / 4;
                return Limited(Answer().Send(Head206(first, end - 1, kSize, end - first) +
                                             content.substr(first, end - first)));
            }
            if (n == c.changeAt) {
                file = ServedFile{.content = second, .etag = "\"v2\""};
            }
            TestRequest asked = r;
            if (c.ignoreIfMatch) {
                const auto at = asked.head.find("If-Match:");
                asked.head.erase(at, asked.head.find("\r\n", at) + 2 - at);
            }
            return Limited(file.Respond(asked));
        });
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        const std::size_t waitsBefore = rig.waiter.Waits().size();
        Run(server);
        const std::string& whole = c.newVersion ? second : content;
        EXPECT_TRUE(Got() == whole) << "not one version whole";
        EXPECT_EQ(rig.session.TransferredTotal.load(), static_cast<std::int64_t>(whole.size()));
        EXPECT_LE(rig.waiter.Waits().size() - waitsBefore, 1u)
            << "started again at once, not after waits";
        EXPECT_EQ(helperRequests, c.changeAt) << "no helper after the change";
    }
}

// Behind a load balancer whose machines name the same file by ETags of their
// own, only the helpers see "another version". The first connection's
// version is the one downloaded: the helpers end for the run and the file
// is finished without starting again.
TEST_F(SeveralConnections, AVersionOnlyHelpersSeeEndsTheHelpersNotTheDownload) {
    const ServedFile first{.content = content, .etag = "\"machine-a\""};
    const ServedFile other{.content = content, .etag = "\"machine-b\""};
    TestServer server([&](const TestRequest& r) {
        return Limited(FromHelper(r) ? other.Respond(r) : first.Respond(r));
    });
    rig.transfer.SetMaxConnections(2);  // as above: one helper's answer at a time
    Run(server);
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
        << Utf16ToUtf8(rig.session.OutcomeReason.Get());
    EXPECT_EQ(Got(), content);
    int fromZero = 0;
    int helpers = 0;
    for (const TestRequest& r : server.Requests()) {
        fromZero += r.method == "GET" && r.Header("Range") == "bytes=0-";
        helpers += FromHelper(r);
    }
    EXPECT_EQ(fromZero, 1) << "never started again";
    EXPECT_EQ(helpers, 1) << "the first helper's answer ended the helpers";
}

// Mirrors behind a redirector hold the same bytes under ETags of their own:
// the helpers ask the mirror that answered, so the download is not started
// again and again.
TEST_F(SeveralConnections, HelpersAskTheServerTheRedirectLedTo) {
    const ServedFile a{.content = content, .etag = "\"a\""};
    const ServedFile b{.content = content, .etag = "\"b\""};
    std::atomic<int> redirects{0};
    TestServer server([&](const TestRequest& r) {
        if (r.target == "/app.exe") {
            return Answer().Send(testing::Reply(
                302, "",
                ++redirects % 2 ? "Location: /a/app.exe\r\n" : "Location: /b/app.exe\r\n"));
        }
        return Limited((r.target == "/a/app.exe" ? a : b).Respond(r));
    });
    Run(server);
    EXPECT_EQ(Got(), content);
    EXPECT_GE(HelperConnections(server).size(), 1u);
    int fromZero = 0;
    for (const TestRequest& r : server.Requests()) {
        fromZero += r.method == "GET" && r.target == "/app.exe" && r.Header("Range") == "bytes=0-";
        if (FromHelper(r)) {
            EXPECT_NE(r.target, "/app.exe");
        }
    }
    EXPECT_EQ(fromZero, 1);
}

// Near the end a helper that stalls after its head, or trickles, does not
// hold the download, and neither does a main connection that stalls: with
// every connection's read timeout far beyond the test's own time limit,
// only taking its part over finishes the download.
TEST_F(SeveralConnections, AStalledOrTricklingConnectionDoesNotHoldTheDownload) {
    enum class Slow { kHelperStalls, kHelperTrickles, kMainStalls };
    for (const Slow slow : {Slow::kHelperStalls, Slow::kHelperTrickles, Slow::kMainStalls}) {
        SCOPED_TRACE(static_cast<int>(slow));
        const ServedFile file{.content = content, .etag = "\"v1\""};
        std::mutex mutex;
        int helperRequests = 0;
        bool mainStalled = false;
        TestServer server([&](const TestRequest& r) {
            std::lock_guard lock(mutex);
            if (slow == Slow::kMainStalls && r.method == "GET" && !FromHelper(r) && !mainStalled) {
                mainStalled = true;
                // 1.5 MiB at the limited rate, then nothing for ten minutes.
                Answer answer = Limited(file.Respond(r));
                std::string sent;
                Answer head;
                for (const auto& step : answer.steps) {
                    if (step.kind == Answer::Step::Kind::kSend && sent.size() < (3 << 19)) {
                        sent += step.bytes;
                        head.steps.push_back(step);
                    } else if (step.kind == Answer::Step::Kind::kWait && sent.size() < (3 << 19)) {
                        head.steps.push_back(step);
                    }
                }
                return head.Wait(600000);
            }
            if (FromHelper(r) && slow != Slow::kMainStalls && ++helperRequests == 1) {
                const std::int64_t first = testing::RangeStart(r);
                const std::int64_t last = *testing::RangeLast(r);
                const std::string head = Head206(first, last, kSize, last - first + 1);
                const std::string body = content.substr(first, last - first + 1);
                if (slow == Slow::kHelperStalls) {
                    return Answer().Send(head).Wait(600000);
                }
                Answer trickle;
                trickle.Send(head);
                for (std::size_t at = 0; at < body.size(); at += 512) {
                    trickle.Send(body.substr(at, 512)).Wait(50);
                }
                return trickle;
            }
            return Limited(file.Respond(r));
        });
        HttpClientSettings settings = HttpClientSettings::ForTransfer();
        settings.readTimeout = std::chrono::minutes(30);
        testing::TransferRig patient(dir.Text(), true, nullptr, settings);
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        patient.Run(server.Url("/app.exe"));
        EXPECT_EQ(patient.session.Outcome.load(), TransferOutcome::kComplete);
        EXPECT_EQ(Got(), content);
    }
}

// A server that answers two requests at once and refuses helpers beyond
// that with 503 and Retry-After (the main connection's requests it serves
// always, as they come first). The program asks for more once it sees every connection
// limited, several at once; the refused helpers write nothing, no more
// are asked for than those of that one step, and the parts they were given
// go back to the requests they were split from (or, where such a request had
// already ended there, are asked for once by a connection the server serves).
// A part given back may go to another helper of the same step before that
// one's refusal comes.
TEST_F(SeveralConnections, AServerThatAllowsTwoConnectionsKeepsServingThem) {
    const std::string big = RandomContent(16 << 20, 6);
    const ServedFile file{.content = big, .etag = "\"v1\""};
    std::mutex mutex;
    std::vector<TestRequest> refused;
    TestServer server([&](const TestRequest& r) {
        if (FromHelper(r) && server.Answering() > 2) {
            std::lock_guard lock(mutex);
            refused.push_back(r);
            return Answer().Send(testing::Reply(503, "busy", "Retry-After: 2\r\n"));
        }
        return testing::Paced(file.Respond(r), 16 * 1024, 10);
    });
    Run(server);
    EXPECT_EQ(Got(), big);
    std::lock_guard lock(mutex);
    const auto requests = server.Requests();
    ASSERT_FALSE(refused.empty()) << "more than two were asked for";
    EXPECT_LE(refused.size(), static_cast<std::size_t>(kMostConnections - 2));
    for (const TestRequest& no : refused) {
        const auto servedAt = [&](const TestRequest& r) {
            return testing::RangeStart(r) == testing::RangeStart(no) &&
                   std::none_of(refused.begin(), refused.end(), [&](const TestRequest& x) {
                       return x.connection == r.connection && x.head == r.head;
                   });
        };
        EXPECT_LE(std::count_if(requests.begin(), requests.end(), servedAt), 1)
            << "fetched twice from " << testing::RangeStart(no);
    }
}

// Servers that answer one connection at a time, each until it closes: one
// answers the others in the order they came, one never answers a
// connection that came while another was open. A helper's connection is
// accepted and then not answered while the first one's answer runs; the
// download goes on at one connection's pace rather than waiting out the
// helpers' read time limit (half an hour here: the watch stops the run
// after two minutes, where one connection needs seven seconds, or fourteen
// from the server that never answers, long enough for the program to try
// more helpers again).
TEST_F(SeveralConnections, AServerThatAnswersOneConnectionAtATimeDoesNotHoldTheDownload) {
    const std::string big = RandomContent(16 << 20, 8);
    const ServedFile file{.content = big, .etag = "\"v1\""};
    for (const bool inTurn : {true, false}) {
        SCOPED_TRACE(inTurn ? "in turn" : "never");
        std::atomic<bool> done{false};
        std::atomic<bool> hung{false};
        TestServer server([&](const TestRequest& r) {
            if (!inTurn && !server.ClosedBefore(r.connection)) {
                return Answer().Wait(600000);
            }
            while (!server.ClosedBefore(r.connection) && !done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return testing::Paced(file.Respond(r), 32 * 1024, inTurn ? 14 : 28);
        });
        HttpClientSettings settings = HttpClientSettings::ForTransfer();
        settings.readTimeout = std::chrono::minutes(30);
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        testing::TransferRig patient(dir.Text(), true, nullptr, settings);
        std::thread watch([&] {
            for (int waited = 0; waited < 1200 && !done.load(); ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!done.load()) {
                hung.store(true);
                patient.worker.SetActive(false);
            }
        });
        patient.Run(server.Url("/app.exe"));
        done.store(true);
        watch.join();
        EXPECT_FALSE(hung.load()) << "the download waited on connections the server never answered";
        EXPECT_EQ(patient.session.Outcome.load(), TransferOutcome::kComplete);
        EXPECT_EQ(Got(), big);
        EXPECT_GT(server.Connections(), 2) << "no helper was asked for";
        if (!inTurn) {
            // Helpers left without an answer count as refused: beside the
            // size query, the first connection and the three opened at once,
            // no more than one step of them is asked for, not one step after
            // another (21 connections when they are not given up).
            EXPECT_LE(server.Connections(), 2 + 3 + 8) << "helpers asked for again and again";
        }
    }
}

// A server that holds each connection to 512 KiB/s as nginx's limit does:
// half a second's worth at once when a request comes, then half a second's
// worth each half second. The first connection's bursts show the line idle
// between them, so several connections are asked for at once, early, and
// more than eight once eight each brought a whole share; never more than
// sixteen.
TEST_F(SeveralConnections, ConnectionsPacedPerConnectionGoWideAtOnce) {
    constexpr std::int64_t kBig = 48 << 20;
    constexpr std::int64_t kBurst = 256 << 10;  // each half second
    const std::string big = RandomContent(kBig, 7);
    const ServedFile file{.content = big, .etag = "\"v1\""};
    TestServer server(
        [&](const TestRequest& r) { return testing::Paced(file.Respond(r), kBurst, 500); });
    // The count the program shows, as the window's status would read it.
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::atomic<std::int64_t> broughtAlone{-1};  // when the first helpers came
    std::thread watch([&] {
        while (!done.load()) {
            const int count = rig.session.Connections.load();
            if (count > 1 && broughtAlone.load() < 0) {
                broughtAlone.store(rig.session.TransferredTotal.load());
            }
            most.store(std::max(most.load(), count));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Run(server);
    done.store(true);
    watch.join();
    EXPECT_EQ(Got(), big);
    EXPECT_GT(most.load(), 8);
    EXPECT_LE(most.load(), 16);
    EXPECT_GE(broughtAlone.load(), 0);
    // Before the first connection's second burst.
    EXPECT_LT(broughtAlone.load(), kBurst + kBurst / 2) << "the first helpers came late";
    // Those first helpers, asked for at once, ask for apart parts: none of
    // them has to cut its request short for another.
    std::vector<std::pair<std::int64_t, std::int64_t>> together;
    for (const TestRequest& r : server.Requests()) {
        if (FromHelper(r)) {
            together.emplace_back(testing::RangeStart(r), *testing::RangeLast(r));
        }
    }
    const auto early = static_cast<std::size_t>(ConnectionController::Tuning{}.earlyHelpers);
    ASSERT_GE(together.size(), early);
    together.resize(early);
    std::sort(together.begin(), together.end());
    for (std::size_t i = 1; i < together.size(); ++i) {
        EXPECT_LT(together[i - 1].second, together[i].first)
            << "asked twice from " << together[i].first;
    }
}

// No validator, no helper: the download goes on one connection as before.
TEST_F(SeveralConnections, AServerWithoutValidatorsGetsOneConnection) {
    const ServedFile file{.content = content};
    TestServer server([&](const TestRequest& r) { return Limited(file.Respond(r)); });
    Run(server);
    EXPECT_EQ(Got(), content);
    EXPECT_TRUE(HelperConnections(server).empty());
    for (const TestRequest& r : server.Requests()) {
        EXPECT_EQ(r.Header("Range").value_or("bytes=0-").back(), '-');
    }
}

// A plain beginning left by one connection (or an older build) goes on,
// and wide; a record listing parts apart goes on with exactly the gaps.
TEST_F(SeveralConnections, APlainBeginningOrListedPartsResume) {
    const ServedFile file{.content = content, .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return Limited(file.Respond(r)); });
    const std::u16string url = server.Url("/app.exe");
    const std::u16string partial = dir.Text() + u"/app.exe.temp";
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << content.substr(0, 1 << 20);
    SaveRecord(partial, {Utf16ToUtf8(url), kSize, "\"v1\"", {{0, (1 << 20) - 1}}});
    Run(server);
    EXPECT_EQ(Got(), content);
    EXPECT_EQ(server.Requests().at(1).Header("Range"), "bytes=1048576-");

    // Parts apart: the bytes between them are junk the record does not claim.
    std::string holes = content;
    std::fill(holes.begin() + (1 << 20), holes.begin() + (3 << 20), 'x');
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << holes;
    SaveRecord(partial,
               {Utf16ToUtf8(url), kSize, "\"v1\"", {{0, (1 << 20) - 1}, {3 << 20, kSize - 1}}});
    const std::size_t before = server.Requests().size();
    Run(server);
    EXPECT_EQ(Got(), content);
    EXPECT_EQ(server.Requests().at(before + 1).Header("Range"),
              "bytes=1048576-" + std::to_string((3 << 20) - 1));
}

}  // namespace
}  // namespace vrbolan
