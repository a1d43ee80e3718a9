// One download over several connections against a scripted server that
// limits each connection's rate: helpers are added, and every way a helper's
// answer can go wrong leaves the server's file byte for byte, never a mix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/text/utf.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"
#include "transfer/partial_record.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::RandomContent;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;

// 4 MiB is 128 pieces of the size Limited sends, long enough at its pace for helpers to join
// before the first connection is done.
constexpr std::size_t kSize = 4 << 20;

// About 1.3 MB/s per connection: one connection would take three seconds.
Answer Limited(const Answer& whole) {
    // 32768 bytes every 25 ms make 1310720 bytes a second, so the whole file takes 128 waits, or
    // 3.2 seconds.
    constexpr std::size_t kPiece = 32 * 1024;
    Answer slow;
    for (const Answer::Step& step : whole.steps) {
        // Steps other than sends keep their place and are not slowed, so a scripted close or wait
        // still comes after the same bytes.
        if (step.kind != Answer::Step::Kind::kSend) {
            slow.steps.push_back(step);
            continue;
        }
        for (std::size_t at = 0; at < step.bytes.size(); at += kPiece) {
            slow.Send(step.bytes.substr(at, kPiece)).Wait(25);
        }
    }
    return slow;
}

// A helper asks for a closed range in one version.
bool FromHelper(const TestRequest& r) {
    // The first connection's open range, such as "bytes=0-", ends in a dash; a helper's, such as
    // "bytes=100-199", ends in a digit. The tests tell the two apart by this and by If-Match
    // alone.
    const auto range = r.Header("Range");
    return r.Header("If-Match") && range && range->back() != '-';
}

// Both ends of the range are inclusive, so an honest answer has a length of last - first + 1. The
// length is passed separately and is not checked against the range here.
std::string Head206(std::int64_t first, std::int64_t last, std::int64_t total, std::int64_t length,
                    const std::string& etag = "\"v1\"") {
    return "HTTP/1.1 206 Partial\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(last) + "/" + std::to_string(total) + "\r\nETag: " + etag +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class ParallelFetchTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Declared after dir because it is built from the folder's path, and so also destroyed before
    // the folder goes.
    testing::TransferRig rig{dir.Text()};
    const std::string content = RandomContent(kSize, 5);

    // Expects a complete download and prints the session's reason otherwise. The expectation does
    // not stop the test, so callers still compare the bytes afterwards.
    void Run(TestServer& server) {
        rig.Run(server.Url("/app.exe"));
        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
            << Utf16ToUtf8(rig.session.OutcomeReason.Get());
    }
    std::string Got() const { return ReadWholeFile(dir.Fs() / "app.exe.temp"); }
    // Counts connections, not requests: a helper that asks for several parts on one connection
    // appears once in the set.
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

TEST_F(ParallelFetchTest, HelpersFetchPartsAtOnceAndTheRecordListsThem) {
    const ServedFile file{.content = content, .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return Limited(file.Respond(r)); });
    Run(server);
    EXPECT_EQ(Got(), content);
    // Only a lower bound, since how many helpers join depends on timing.
    EXPECT_GE(HelperConnections(server).size(), 1u);
    for (const TestRequest& r : server.Requests()) {
        if (FromHelper(r)) {
            EXPECT_EQ(r.Header("If-Match"), "\"v1\"");
            // Ranges count bytes of the encoded form, so a compressed answer would not line up
            // with offsets in the file.
            EXPECT_EQ(r.Header("Accept-Encoding"), "identity");
        }
    }
    const StoredRecord stored = LoadRecord(dir.Text() + u"/app.exe.temp");
    // Parts fetched apart must end up joined into one inclusive range, 0 to 4194303, and the total
    // below must count no byte twice.
    EXPECT_EQ(stored.record.ranges, (std::vector<ByteRange>{{0, kSize - 1}}));
    EXPECT_EQ(rig.session.TransferredTotal.load(), static_cast<std::int64_t>(kSize));
}

// Whatever a helper's answer does wrong, the file is the server's; a helper
// refused is not replaced beyond what the server allows.
TEST_F(ParallelFetchTest, AHelperWhoseAnswerIsWrongWritesNothing) {
    struct Case {
        const char* name;
        // The answer to the first helper request (the later ones are right).
        std::function<Answer(const TestRequest&, std::int64_t first, std::int64_t last)> wrong;
        // False demands that no other connection ever asks as a helper. True demands nothing: the
        // count is then left unchecked.
        bool moreHelpersAfter;
    };
    // Filler that differs from the served content, so a wrong answer written to disk shows up in
    // the byte comparison.
    const std::string junk(kSize, 'x');
    const Case cases[] = {
        {"the whole file to a range",
         [&](const TestRequest&, std::int64_t, std::int64_t) {
             return Answer().Send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " +
                                  std::to_string(kSize) + "\r\n\r\n" + junk);
         },
         false},
        {"another start",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             // The head agrees with its own body but not with the request: asked for 100-199, it
             // announces 99-199 and sends 101 bytes. Only a comparison with the range asked for
             // can expose it.
             return Answer().Send(Head206(first - 1, last, kSize, last - first + 2) +
                                  junk.substr(0, last - first + 2));
         },
         true},
        {"beyond the end asked",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             return Answer().Send(Head206(first, last + 1, kSize, last - first + 2) +
                                  junk.substr(0, last - first + 2));
         },
         true},
        {"no Content-Range",
         [&](const TestRequest&, std::int64_t first, std::int64_t last) {
             // The length is right, but nothing says which bytes these are, so they must not be
             // taken for the part asked for.
             return Answer().Send("HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Length: " +
                                  std::to_string(last - first + 1) + "\r\n\r\n" +
                                  junk.substr(0, last - first + 1));
         },
         true},
        {"503 with Retry-After",
         [&](const TestRequest&, std::int64_t, std::int64_t) {
             return Answer().Send(testing::Reply(503, "busy", "Retry-After: 3600\r\n"));
         },
         false},
        {"a reset before the body",
         [&](const TestRequest&, std::int64_t, std::int64_t) { return Answer().Reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServedFile file{.content = content, .etag = "\"v1\""};
        std::mutex mutex;
        int helperRequests = 0;
        TestServer server([&](const TestRequest& r) {
            if (FromHelper(r)) {
                // Connections are served concurrently, so the counter needs the lock. Just the
                // first helper request gets the wrong answer; later ones fall through to the
                // correct file.
                std::lock_guard lock(mutex);
                if (++helperRequests == 1) {
                    return c.wrong(r, testing::RangeStart(r), *testing::RangeLast(r));
                }
            }
            return Limited(file.Respond(r));
        });
        // The folder and the rig outlive each case. Without removing both the file and its record,
        // the next run would find a finished download and have nothing for helpers to fetch.
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        Run(server);
        EXPECT_EQ(Got(), content);
        const auto helpers = HelperConnections(server);
        EXPECT_GE(helpers.size(), 1u);
        if (!c.moreHelpersAfter) {
            EXPECT_EQ(helpers.size(), 1u) << "no helper after the refusal";
        }
    }
}

// A file that changes on the server while helpers fetch: every connection
// stops, and the file starts again from byte 0 as the new version.
TEST_F(ParallelFetchTest, AFileThatChangesBetweenConnectionsIsFetchedAgainWhole) {
    // With the same size, only the ETag gives the change away; with 1000 bytes more, the total
    // differs too.
    for (const std::size_t newSize : {kSize, kSize + 1000}) {
        SCOPED_TRACE(newSize);
        const std::string second = RandomContent(newSize, 6);
        ServedFile file{.content = content, .etag = "\"v1\""};
        std::mutex mutex;
        bool changed = false;
        TestServer server([&](const TestRequest& r) {
            // The lock covers the swap and the reading of file by Respond. Limited only scripts
            // the waits, so none of them pass under the lock.
            std::lock_guard lock(mutex);
            if (FromHelper(r) && !changed) {
                // The swap comes before the answer, so the helper asking for "v1" already meets
                // "v2", while an answer scripted earlier goes on sending old bytes.
                changed = true;
                file = ServedFile{.content = second, .etag = "\"v2\""};
            }
            return Limited(file.Respond(r));
        });
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        Run(server);
        EXPECT_EQ(Got(), second);
        EXPECT_EQ(rig.session.TransferredTotal.load(), static_cast<std::int64_t>(newSize));
        bool fromZero = false;
        bool seen412 = false;
        for (const TestRequest& r : server.Requests()) {
            // Looks at the request, not at a status: the first helper request made the change, so
            // each one naming "v1" was answered from the new version. A "bytes=0-" counts only
            // after it, since the download's opening request may look the same.
            seen412 = seen412 || (FromHelper(r) && r.Header("If-Match") == "\"v1\"");
            fromZero = fromZero || (seen412 && r.Header("Range") == "bytes=0-");
        }
        EXPECT_TRUE(fromZero) << "started again from byte 0 after the helper's 412";
    }
}

// Near the end a helper that stalls after its head, or trickles, does not
// hold the download: an idle connection takes its part over.
TEST_F(ParallelFetchTest, AStalledOrTricklingHelperIsTakenOver) {
    for (const bool stall : {true, false}) {
        SCOPED_TRACE(stall ? "stalls after its head" : "trickles");
        const ServedFile file{.content = content, .etag = "\"v1\""};
        std::mutex mutex;
        int helperRequests = 0;
        TestServer server([&](const TestRequest& r) {
            if (FromHelper(r)) {
                std::lock_guard lock(mutex);
                if (++helperRequests == 1) {
                    const std::int64_t first = testing::RangeStart(r);
                    const std::int64_t last = *testing::RangeLast(r);
                    const std::string head = Head206(first, last, kSize, last - first + 1);
                    const std::string body = content.substr(first, last - first + 1);
                    if (stall) {
                        // The wait is twice the limit checked below, so sitting it out fails the
                        // test.
                        return Answer().Send(head).Wait(60000);
                    }
                    Answer slow;
                    slow.Send(head);
                    // 512 bytes every 50 ms are 10240 a second, about 300 KB within the 30 seconds
                    // allowed. The bytes themselves are correct, so only the pace is at fault.
                    for (std::size_t at = 0; at < body.size(); at += 512) {
                        slow.Send(body.substr(at, 512)).Wait(50);
                    }
                    return slow;
                }
            }
            return Limited(file.Respond(r));
        });
        std::filesystem::remove(dir.Fs() / "app.exe.temp");
        ForgetRecord(dir.Text() + u"/app.exe.temp");
        const auto start = std::chrono::steady_clock::now();
        Run(server);
        EXPECT_EQ(Got(), content);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
            << "the slow part was not taken over";
    }
}

// No validator, no helper: the download goes on one connection as before.
TEST_F(ParallelFetchTest, AServerWithoutValidatorsGetsOneConnection) {
    const ServedFile file{.content = content};
    TestServer server([&](const TestRequest& r) { return Limited(file.Respond(r)); });
    Run(server);
    EXPECT_EQ(Got(), content);
    EXPECT_TRUE(HelperConnections(server).empty());
    for (const TestRequest& r : server.Requests()) {
        // A request without a Range counts as open. This also catches a closed range sent without
        // If-Match, which FromHelper would not recognise.
        EXPECT_EQ(r.Header("Range").value_or("bytes=0-").back(), '-');
    }
}

// A plain beginning left by one connection (or an older build) goes on,
// and wide; a record listing parts apart goes on with exactly the gaps.
TEST_F(ParallelFetchTest, APlainBeginningOrListedPartsResume) {
    const ServedFile file{.content = content, .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return Limited(file.Respond(r)); });
    const std::u16string url = server.Url("/app.exe");
    const std::u16string partial = dir.Text() + u"/app.exe.temp";
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << content.substr(0, 1 << 20);
    // The empty list claims no separate parts, so the file's own length, 1048576 bytes, says where
    // to go on.
    SaveRecord(partial, {Utf16ToUtf8(url), kSize, "\"v1\"", {}});
    Run(server);
    EXPECT_EQ(Got(), content);
    // The range is expected on the run's second request, index 1.
    EXPECT_EQ(server.Requests()[1].Header("Range"), "bytes=1048576-");

    // Parts apart: the bytes between them are junk the record does not claim.
    std::string holes = content;
    // The file already has its full length, so only the record can tell that the middle 2 MiB are
    // missing.
    std::fill(holes.begin() + (1 << 20), holes.begin() + (3 << 20), 'x');
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << holes;
    SaveRecord(partial,
               {Utf16ToUtf8(url), kSize, "\"v1\"", {{0, (1 << 20) - 1}, {3 << 20, kSize - 1}}});
    // The server keeps the first run's requests, so this run's are counted from here.
    const std::size_t before = server.Requests().size();
    Run(server);
    EXPECT_EQ(Got(), content);
    // The gap runs from 1048576 to 3145727. An open range would fetch the last MiB again, although
    // the record lists it.
    EXPECT_EQ(server.Requests()[before + 1].Header("Range"),
              "bytes=1048576-" + std::to_string((3 << 20) - 1));
}

}  // namespace
}  // namespace vrbolan
