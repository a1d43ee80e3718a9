// The faults of a real network against the transfer engine on its worker,
// scripted on the loopback server. Every scenario ends with the server's
// file byte for byte, or with a clear outcome and the partial file intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/text/utf.h"
#include "support/record_checks.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"
#include "support/undeletable.h"
#include "transfer/disk/record_file.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan {
namespace {

using std::chrono::seconds;
using testing::Answer;
using testing::RandomContent;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;
using Clock = std::chrono::steady_clock;
using Waits = std::vector<seconds>;

using Rig = testing::TransferRig;

// Binary mode keeps every byte as given, with no newline translation on Windows. The stream is a
// temporary, so it is flushed and closed before the function returns and a run started next finds
// the whole file.
void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Counts the requests for content only. The HEAD size queries are left out, so a run that asks the
// size and then fetches in one go counts as 1.
int CountGets(const TestServer& server) {
    int gets = 0;
    for (const auto& r : server.Requests()) {
        gets += r.method == "GET";
    }
    return gets;
}

// What a scenario's server does instead of answering normally: for the n-th
// GET (`get` from 0) or the n-th HEAD (`get` from -1 down); nothing for the
// normal answer.
using Fault = std::function<std::optional<Answer>(const ServedFile&, const TestRequest&, int get)>;

// Counts the requests and lets the fault have its say first.
class FaultyServer {
  public:
    // Keeps a reference to the file, so the ServedFile must outlive this object. The handler
    // captures `this`; the atomic members already rule out copying or moving, which would leave it
    // pointing at the wrong object.
    FaultyServer(const ServedFile& file, Fault fault)
        : file_(file), fault_(std::move(fault)), server_([this](const TestRequest& r) {
              // Gives each request the number a Fault tells it by: GETs count 0, 1, 2 and every
              // other method -1, -2. The sequence HEAD, GET, GET therefore arrives as -1, 0, 1,
              // and `get < 0` means a size query.
              const int get = r.method == "GET" ? gets_++ : -(++heads_);
              if (auto answer = fault_(file_, r, get)) {
                  return std::move(*answer);
              }
              return file_.Respond(r);
          }) {}

    const TestServer& Server() const { return server_; }
    std::u16string Url() const { return server_.Url("/app.exe"); }

  private:
    const ServedFile& file_;
    Fault fault_;
    // Atomic, so that two handlers running at once would still get different numbers.
    std::atomic<int> gets_{0};
    std::atomic<int> heads_{0};
    // Declared last on purpose: members are built in this order, so the fault and the counters
    // exist before the server can call the handler, and they are destroyed only after the server
    // is gone.
    TestServer server_;
};

// `retryAfter` is a whole header line with its CRLF, such as "Retry-After: 7\r\n", or "" for a 503
// that names no time.
Answer Status503(const char* retryAfter) {
    return Answer().Send(testing::Reply(503, "busy", retryAfter));
}

// Runs a table of scenarios, each with its own directory, server and rig. A row sets up the
// partial file, its record and the fault, then states the outcome, the exact waits between tries,
// the number of GETs and the range the first one asks for.
TEST(TransferFaults, EachEndsWithTheServersFileOrAClearOutcome) {
    const std::string content = RandomContent(4 * 1024 * 1024, 11);
    // Same length as the real content but from another seed, so no size check can tell the two
    // apart, while a single spliced stretch shows in the byte comparison.
    const std::string oldContent = RandomContent(content.size(), 12);
    std::vector<std::size_t> cuts;  // twenty cuts at seeded random offsets
    std::mt19937 random(2024);
    for (int i = 0; i < 20; ++i) {
        // Every cut lets at least one byte through, so every try makes progress. Twenty cuts bring
        // at most 20 * 150 KiB = 3000 KiB of the 4096 KiB, so the file cannot be finished before
        // the 21st GET. The seed fixes the engine's numbers, but the distribution may map them
        // differently in another standard library.
        cuts.push_back(std::uniform_int_distribution<std::size_t>(1, 150 * 1024)(random));
    }
    // A thousand interim answers of 25 bytes each, 25,000 bytes in all, with no final status after
    // them.
    const std::string endless1xx = [] {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            text += "HTTP/1.1 100 Continue\r\n\r\n";
        }
        return text;
    }();
    HttpClientSettings impatient = HttpClientSettings::ForTransfer();
    // Short enough for a test, long enough that a loaded machine (a sanitizer
    // build beside other tests) does not fall silent that long by itself.
    impatient.readTimeout = std::chrono::seconds(2);

    // What stands beside the partial file before the run.
    enum class Record { kNone, kServersVersion, kOlderVersion, kCutShort };
    // One row of the table. It is filled by position, so the fields that most rows leave out stand
    // last with their defaults.
    struct Scenario {
        const char* name;
        // Empty means that no partial file is created at all, not that an empty one is.
        std::string partial;  // the partial file before the run
        Record record;
        Fault fault;
        TransferOutcome outcome;
        // The waits between tries in order, compared exactly. An entry of 0 seconds is a new try
        // without a pause, which differs from an empty list, where no wait took place.
        Waits waits;
        // Size queries do not count here, so 0 means that the run ended before it asked for any
        // content.
        int gets;
        // In the form "bytes=1000-". Not checked where the run sends no GET.
        std::string firstRange;  // of the first GET
        HttpClientSettings settings = HttpClientSettings::ForTransfer();
        std::string secondRange = {};  // of the second GET, asked with If-Range, where given
    };
    const auto none = [](const ServedFile&, const TestRequest&, int) -> std::optional<Answer> {
        return std::nullopt;
    };
    // The honest answer of a server that sends at most 1 MiB at a time.
    const auto capped = [](const ServedFile& f, const TestRequest& r) {
        const std::int64_t from = testing::RangeStart(r);
        // The last byte is inclusive, as Content-Range wants it. From 0 it is min(1048576,
        // 4194304) - 1 = 1048575; from 3145728 it is 4194303, the end of the file, so four answers
        // cover the 4 MiB.
        const std::int64_t last =
            std::min<std::int64_t>(from + 1024 * 1024,
                                   static_cast<std::int64_t>(f.content.size())) -
            1;
        // The total after the slash is the whole file's size, which tells the client that a
        // complete answer is still not the complete file.
        return Answer().Send(testing::Reply(
            206,
            f.content.substr(static_cast<std::size_t>(from),
                             static_cast<std::size_t>(last - from + 1)),
            "ETag: " + f.etag + "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                std::to_string(last) + "/" + std::to_string(f.content.size()) + "\r\n"));
    };
    const std::string page = "<html><body>Server je přetížen, zkuste to později.</body></html>";
    // A busy front end's page instead of the first GET's answer.
    const auto pageFirst = [&page](std::string headers) -> Fault {
        // `headers` is copied because the parameter is gone once pageFirst returns. `page` may
        // stay a reference, as it lives until the end of the test.
        return [&page, headers](const ServedFile&, const TestRequest&,
                                int get) -> std::optional<Answer> {
            // Only GET 0 gets the page. The size query and the later GETs are answered normally,
            // so the second GET can finish the file.
            return get == 0
                       ? std::optional<Answer>(Answer().Send(testing::Reply(200, page, headers)))
                       : std::nullopt;
        };
    };
    const Scenario scenarios[] = {
        {"twenty cuts at random offsets in one run", "", Record::kNone,
         [&](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
             // Size queries, and GETs from number 20 on, are answered in full. Each of the twenty
             // cut tries brought bytes, so the wait stays at 1 second instead of growing, and the
             // 21st GET completes the file.
             if (get < 0 || get >= static_cast<int>(cuts.size())) {
                 return std::nullopt;
             }
             return f.Respond(r, cuts[static_cast<std::size_t>(get)]);
         },
         TransferOutcome::kComplete, Waits(20, seconds(1)), 21, "bytes=0-"},
        {"a silent body times out and is asked again",
         "",
         Record::kNone,
         [](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
             if (get != 0) {
                 return std::nullopt;
             }
             // The answer is cut after 1000 bytes of body, then its last step is replaced by a
             // wait of a minute. The connection stays open and silent, so what ends the try is the
             // 2 second read timeout of `impatient`, not a close.
             Answer stalled = f.Respond(r, 1000);
             stalled.steps.back() = {Answer::Step::Kind::kWait, {}, 60000};
             return stalled;
         },
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=0-",
         impatient},
        {"a connection closed before any answer",
         content.substr(0, 1000),
         Record::kServersVersion,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // Closes without sending a byte. The record vouches for the 1000 bytes held, so both
             // tries can go on from byte 1000.
             return get == 0 ? std::optional<Answer>(Answer().Close()) : std::nullopt;
         },
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=1000-"},
        {"503 with Retry-After",
         "",
         Record::kNone,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // The server's 7 seconds take the place of the 1 second that a first retry waits
             // otherwise.
             return get == 0 ? std::optional<Answer>(Status503("Retry-After: 7\r\n"))
                             : std::nullopt;
         },
         TransferOutcome::kComplete,
         {seconds(7)},
         2,
         "bytes=0-"},
        {"a Retry-After beyond five minutes waits five",
         "",
         Record::kNone,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // An hour is asked for, but the expected wait is 300 seconds.
             return get == 0 ? std::optional<Answer>(Status503("Retry-After: 3600\r\n"))
                             : std::nullopt;
         },
         TransferOutcome::kComplete,
         {seconds(300)},
         2,
         "bytes=0-"},
        {"a busy size query is asked again",
         "",
         Record::kNone,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // Only the first size query is refused; the second arrives as -2 and gets its answer.
             // The retry is spent before any content is asked for, hence one wait but a single
             // GET.
             return get == -1 ? std::optional<Answer>(Status503("")) : std::nullopt;
         },
         TransferOutcome::kComplete,
         {seconds(1)},
         1,
         "bytes=0-"},
        {"ten tries without a new byte end the run",
         content.substr(0, 1000),
         Record::kServersVersion,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // Every GET is refused, so no try brings a byte. The wait doubles from 1 to 16
             // seconds and then stays at 30 instead of going to 32. Ten tries have nine waits
             // between them, as none follows the last.
             return get >= 0 ? std::optional<Answer>(Status503("")) : std::nullopt;
         },
         TransferOutcome::kFailed,
         {seconds(1), seconds(2), seconds(4), seconds(8), seconds(16), seconds(30), seconds(30),
          seconds(30), seconds(30)},
         10,
         "bytes=1000-"},
        {"a status that waiting does not cure",
         content.substr(0, 1000),
         Record::kServersVersion,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // Unlike a 503, a 404 ends the run at once: one GET, no wait, and the 1000 bytes
             // stay.
             return get >= 0 ? std::optional<Answer>(Answer().Send(testing::Reply(404, "")))
                             : std::nullopt;
         },
         TransferOutcome::kFailed,
         {},
         1,
         "bytes=1000-"},
        {"endless interim answers to the size query",
         content.substr(0, 1000),
         Record::kServersVersion,
         [&](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // Answers each size query with the interim replies and then holds the connection
             // open. The run has to fail at this point, before any GET, and without a retry.
             return get < 0 ? std::optional<Answer>(Answer().Send(endless1xx).Wait(60000))
                            : std::nullopt;
         },
         TransferOutcome::kFailed,
         {},
         0,
         ""},
        {"a malformed answer",
         content.substr(0, 1000),
         Record::kServersVersion,
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // The second header line has no colon. The run fails on the first such answer without
             // a retry, and nothing of it reaches the partial file.
             return get >= 0 ? std::optional<Answer>(
                                   Answer().Send("HTTP/1.1 206 OK\r\nNo colon here\r\n\r\n"))
                             : std::nullopt;
         },
         TransferOutcome::kFailed,
         {},
         1,
         "bytes=1000-"},
        {"a 206 with another total starts again from 0",
         oldContent.substr(0, 3000),
         Record::kNone,
         [&](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // The GETs are honest; only the size query is wrong, by one byte: 4194303 instead of
             // 4194304. With no record the first GET goes back 1 KiB from the end of the partial
             // file, 3000 - 1024 = 1976, and its 206 names the true total. That contradiction
             // brings the second GET, without a pause.
             if (get >= 0) {
                 return std::nullopt;
             }
             // The size query still reports the old file's size.
             return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                  std::to_string(content.size() - 1) + "\r\n\r\n");
         },
         TransferOutcome::kComplete,
         {seconds(0)},
         2,
         "bytes=1976-"},
        {"a record cut short starts again from 0",
         oldContent.substr(0, 1000),
         Record::kCutShort,
         none,
         TransferOutcome::kComplete,
         {},
         1,
         "bytes=0-"},
        {"a page instead of the rest leaves the partial file as it is",
         content.substr(0, 51200),
         Record::kServersVersion,
         pageFirst(""),
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=51200-",
         HttpClientSettings::ForTransfer(),
         "bytes=51200-"},
        {"a page with a validator of its own is no new version",
         content.substr(0, 51200),
         Record::kServersVersion,
         pageFirst("ETag: \"portal\"\r\n"),
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=51200-",
         HttpClientSettings::ForTransfer(),
         "bytes=51200-"},
        {"a size query without a length: the record still knows the size",
         content.substr(0, 51200),
         Record::kServersVersion,
         [&](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // The answer names the version but gives no Content-Length, so the size of 4194304
             // can come only from the record. The page sent to the first GET can then still be
             // told from the file by its length.
             if (get == -1) {
                 return Answer().Send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\n\r\n");
             }
             return get == 0 ? std::optional<Answer>(Answer().Send(testing::Reply(200, page)))
                             : std::nullopt;
         },
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=51200-",
         HttpClientSettings::ForTransfer(),
         "bytes=51200-"},
        {"a page shorter than the size query said is not the file",
         "",
         Record::kNone,
         pageFirst(""),
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=0-"},
        {"a server that caps its answers is asked for the rest at once",
         "",
         Record::kNone,
         [&](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
             // Four GETs of 1 MiB each and no waits: an answer that ends where its own range says
             // is not a failed try.
             return get >= 0 ? std::optional<Answer>(capped(f, r)) : std::nullopt;
         },
         TransferOutcome::kComplete,
         {},
         4,
         "bytes=0-"},
        {"a resumed 206 without a length that runs past its range is asked again",
         content.substr(0, 51200),
         Record::kServersVersion,
         [&](const ServedFile& f, const TestRequest&, int get) -> std::optional<Answer> {
             // The range promised is 51200 to 1048575, which is 997376 bytes, and 4096 bytes of
             // junk follow. Without a Content-Length the close is what ends the body, so only
             // Content-Range shows where the good bytes stop. Junk that got written would break
             // the final byte comparison.
             if (get != 0) {
                 return std::nullopt;
             }
             // It says it sends up to the first MiB, then goes on with junk.
             return Answer()
                 .Send("HTTP/1.1 206 Partial\r\nETag: " + f.etag +
                       "\r\nContent-Range: bytes 51200-1048575/" +
                       std::to_string(f.content.size()) + "\r\n\r\n" +
                       f.content.substr(51200, 1048576 - 51200) + std::string(4096, 'x'))
                 .Close();
         },
         TransferOutcome::kComplete,
         {seconds(1)},
         2,
         "bytes=51200-"},
        {"an encoded answer to a resumed request is not written",
         content.substr(0, 51200),
         Record::kServersVersion,
         [&](const ServedFile& f, const TestRequest&, int get) -> std::optional<Answer> {
             if (get != 0) {
                 return std::nullopt;
             }
             // The tag, range and length all fit the request, so Content-Encoding is the one
             // header that makes the answer unusable. The body comes from the other content, so
             // any byte of it written to disk would show.
             const std::string body = oldContent.substr(51200);
             return Answer().Send(
                 "HTTP/1.1 206 Partial\r\nETag: " + f.etag +
                 "\r\nContent-Encoding: gzip\r\nContent-Range: bytes 51200-" +
                 std::to_string(f.content.size() - 1) + "/" + std::to_string(f.content.size()) +
                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
         },
         TransferOutcome::kFailed,
         {},
         1,
         "bytes=51200-"},
        {"a whole body without a length, longer than the size query said, is not the file",
         "",
         Record::kNone,
         [&](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             // The first body is 4194312 bytes, 8 more than the size query said, with no length or
             // tag to give it away at the start. It comes from the other content, so the finished
             // file must hold none of it. Two more GETs are expected, the last one without a
             // pause.
             if (get != 0) {
                 return std::nullopt;
             }
             return Answer().Send("HTTP/1.1 200 OK\r\n\r\n" + oldContent + "and more").Close();
         },
         TransferOutcome::kComplete,
         {seconds(1), seconds(0)},
         3,
         "bytes=0-"},
        {"cuts after a changed file started again still count as progress",
         oldContent.substr(0, 3 * 1024 * 1024), Record::kOlderVersion,
         [&](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
             if (get < 0) {  // a size query that names no version
                 return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                      std::to_string(content.size()) + "\r\n\r\n");
             }
             // Twelve cuts of 200 KiB bring 2400 KiB, less than the 3072 KiB the old partial file
             // held. Measured against that old end, none of the twelve tries would reach a new
             // byte and the run would give up after ten. Measured from the restart each one is
             // progress, so each wait stays at 1 second and the 13th GET finishes.
             return get < 12 ? std::optional<Answer>(f.Respond(r, 200 * 1024)) : std::nullopt;
         },
         TransferOutcome::kComplete, Waits(12, seconds(1)), 13,
         "bytes=" + std::to_string(3 * 1024 * 1024 - 1024) + "-"},
    };
    for (const Scenario& s : scenarios) {
        // Adds the row's name to every failure message inside the loop, as all rows share the same
        // checks.
        SCOPED_TRACE(s.name);
        ScratchDir dir;
        // The name the run gives the partial file of "/app.exe". A file under another name would
        // not be picked up.
        const auto partial = dir.Fs() / "app.exe.temp";
        if (!s.partial.empty()) {
            WriteFile(partial, s.partial);
        }
        // Declared before the server, which keeps a reference to it, and so destroyed after it.
        const ServedFile file{.content = content, .etag = "\"v1\""};
        const FaultyServer server(file, s.fault);
        const std::u16string partialText = dir.Text() + u"\\app.exe.temp";
        // A record vouches for the bytes the partial file holds.
        const auto held = static_cast<std::int64_t>(s.partial.size());
        // What a correct record of this server's file would say. It depends on the server's URL,
        // so it can be built only once the server exists; after a complete run it also serves as
        // the expected version. Ranges are inclusive: 1000 bytes held give {0, 999}, and an empty
        // file gives no range rather than {0, -1}.
        const PartialRecord servers{
            Utf16ToUtf8(server.Url()), static_cast<std::int64_t>(content.size()), file.etag,
            held > 0 ? std::vector<ByteRange>{{0, held - 1}} : std::vector<ByteRange>{}};
        switch (s.record) {
            case Record::kNone:
                break;
            case Record::kServersVersion:
                SaveRecord(partialText, servers);
                break;
            case Record::kOlderVersion:
                // Differs from the right record in the tag alone. URL, size and ranges fit, so
                // nothing but the version shows that the bytes are old.
                SaveRecord(partialText, {servers.url, servers.size, "\"v0\"", servers.ranges});
                break;
            case Record::kCutShort:
                // Written directly, past SaveRecord, because it has to be broken: only the first
                // 60 characters of the text, next to the partial file under the added ending
                // ".rec".
                WriteFile(dir.Fs() / "app.exe.temp.rec", FormatRecord(servers).substr(0, 60));
                break;
        }
        Rig rig(dir.Text(), true, nullptr, s.settings);
        // The table counts one connection's tries; where the machine is slow
        // (under Wine) helpers would join it. Several connections have a
        // table of their own.
        rig.transfer.SetMaxConnections(1);
        rig.Run(server.Url());

        EXPECT_EQ(rig.session.Outcome.load(), s.outcome)
            << Utf16ToUtf8(rig.session.OutcomeReason.Get());
        // Compares the whole list, so a missing, extra or longer wait fails, not just a wrong
        // total.
        EXPECT_EQ(rig.waiter.Waits(), s.waits);
        EXPECT_EQ(CountGets(server.Server()), s.gets);
        // Once the run has ended, no try may still be shown as due, whether it completed or
        // failed.
        EXPECT_EQ(rig.session.RetryTry.load(), 0);
        std::vector<TestRequest> gets;
        for (const auto& r : server.Server().Requests()) {
            if (r.method == "GET") {
                gets.push_back(r);
            }
        }
        // A row without a GET has no range to look at; the count above has already checked that
        // there was none.
        if (!gets.empty()) {
            EXPECT_EQ(gets[0].Header("Range").value_or(""), s.firstRange);
        }
        if (!s.secondRange.empty()) {
            // Guards the index below. A failed ASSERT leaves the whole test, so the scenarios
            // after this one do not run.
            ASSERT_GE(gets.size(), 2u);
            EXPECT_EQ(gets[1].Header("Range"), s.secondRange)
                << "the partial file was left as it was";
            // The tag sent must still be the file's own. In the row where the page carries the tag
            // "portal", this shows that the page's validator was not taken over.
            EXPECT_EQ(gets[1].Header("If-Range"), file.etag);
        }
        if (s.outcome == TransferOutcome::kComplete) {
            // EXPECT_TRUE on the comparison instead of EXPECT_EQ, so that a mismatch does not
            // print 4 MiB of random bytes.
            EXPECT_TRUE(ReadWholeFile(partial) == content) << "the server's file, byte for byte";
            // The record has to remain after completion, because the file still carries its
            // partial name and a later run must be able to tell what it is.
            EXPECT_TRUE(testing::NamesTheVersion(LoadRecord(partialText).record, servers))
                << "what the file is, until renamed";
        } else {
            EXPECT_TRUE(ReadWholeFile(partial) == s.partial) << "the partial file intact";
            EXPECT_FALSE(rig.session.OutcomeReason.Get().empty()) << "a failure says why";
        }
    }
}

// A server that ignores ranges sends the file from byte 0 every time; when
// the connection drops at the same point each time, those bytes are not
// new, so the run gives up after its tries instead of trying forever.
TEST(TransferFaults, RefetchingTheSameBytesFromZeroIsNoProgress) {
    const std::string content = RandomContent(100000, 13);
    const ServedFile file{.content = content, .etag = "\"v1\""};
    const FaultyServer server(file, [&](const ServedFile&, const TestRequest& r, int get) {
        // The size query is answered normally, so the run knows the true size and tag before the
        // cut answers begin.
        if (get < 0) {
            return std::optional<Answer>();
        }
        (void)r;
        // Ignores the Range header: a 200 from byte 0 that promises 100000 bytes, sends 5000 and
        // closes. The first try takes the file from 0 to 5000; each later one ends at the same
        // 5000.
        return std::optional<Answer>(
            Answer()
                .Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + content.substr(0, 5000))
                .Close());
    });
    ScratchDir dir;
    Rig rig(dir.Text());
    rig.Run(server.Url());
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kFailed);
    EXPECT_EQ(CountGets(server.Server()), 11) << "the first try brought bytes, ten more did not";
    EXPECT_TRUE(ReadWholeFile(dir.Fs() / "app.exe.temp") == content.substr(0, 5000))
        << "the server's own beginning, never spliced";
}

// A record that belongs to the partial file but cannot be read just now
// ends the run and keeps the file; a validator far longer than usual is
// kept and sent back like any other.
TEST(TransferFaults, ARecordIsNeverTheReasonToLoseThePartialFile) {
    const std::string content = RandomContent(20000, 14);
    {
        ScratchDir dir;
        WriteFile(dir.Fs() / "app.exe.temp", content.substr(0, 1000));
        // A directory under the record's name makes the record present but impossible to read as a
        // file. That differs from having no record, in which case the run would go on with the
        // partial file.
        std::filesystem::create_directory(dir.Fs() / "app.exe.temp.rec");  // unreadable
        const ServedFile file{.content = content, .etag = "\"v1\""};
        // The server has no fault, so the failed outcome can only come from the record.
        const FaultyServer server(file, [](const ServedFile&, const TestRequest&, int) {
            return std::optional<Answer>();
        });
        Rig rig(dir.Text());
        rig.Run(server.Url());
        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kFailed);
        EXPECT_TRUE(ReadWholeFile(dir.Fs() / "app.exe.temp") == content.substr(0, 1000));
    }
    {
        ScratchDir dir;
        const std::string longTag = "\"" + std::string(2000, 'a') + "\"";
        const ServedFile file{.content = content, .etag = longTag};
        const FaultyServer server(
            file, [&](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
                // Cutting the first GET at 3000 of the 20000 bytes forces a second one, which has
                // to send the tag back in If-Range.
                return get == 0 ? std::optional<Answer>(f.Respond(r, 3000)) : std::nullopt;
            });
        Rig rig(dir.Text());
        rig.Run(server.Url());
        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
            << "resumed within the run with the tag it holds";
        EXPECT_TRUE(ReadWholeFile(dir.Fs() / "app.exe.temp") == content);
        const auto requests = server.Server().Requests();
        // back() on an empty list is undefined, so the test stops here if nothing was requested.
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().Header("If-Range"), longTag);
        // The record must hold all 2002 characters, quotes included; a shortened tag would no
        // longer match the server's.
        EXPECT_EQ(LoadRecord(dir.Text() + u"\\app.exe.temp").record.validator, longTag);
    }
}

// "Ano" to downloading a complete file again starts it from 0: what the
// check of the old file's end reached does not make the new bytes no
// progress, so a connection cut again and again still gets the file.
TEST(TransferFaults, AfterAnoEveryCutThatBringsBytesIsProgress) {
    const std::string content = RandomContent(100000, 15);
    ScratchDir dir;
    WriteFile(dir.Fs() / "app.exe.temp", content);  // no record: its end is checked
    // No tag and no date: neither the server nor a record can vouch for the bytes on disk, which
    // leaves comparing the end of the file.
    const ServedFile file{.content = content};
    const FaultyServer server(
        file, [&](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
            // GET 0, the check of the old file's end, is answered in full; every later one is cut
            // at 8000 bytes. 100000 bytes then need at least 13 GETs, more than the ten tries
            // allowed without progress, so the run completes only if progress is counted from the
            // new start and not from the old end.
            return get >= 1 ? std::optional<Answer>(f.Respond(r, 8000)) : std::nullopt;
        });
    Rig rig(dir.Text());
    // The answer has to be in place before Run, because the question comes up while the run is
    // under way.
    rig.boxes.Answer(BoxAnswer::kYes);
    rig.Run(server.Url());
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
        << Utf16ToUtf8(rig.session.OutcomeReason.Get());
    EXPECT_TRUE(ReadWholeFile(dir.Fs() / "app.exe.temp") == content);
}

// A complete file that kept its partial name stays complete by its record
// when the size query gives no length: asking for the rest would be refused
// (416) on every run.
TEST(TransferFaults, ACompleteFileIsKnownByItsRecordWithoutALength) {
    const std::string content = RandomContent(3000, 16);
    ScratchDir dir;
    WriteFile(dir.Fs() / "app.exe.temp", content);
    // The ranges cover 0 to 2999, all 3000 bytes, and the tag matches the one in the size query's
    // answer. The URL is not the test server's, yet the record is expected to count.
    SaveRecord(dir.Text() + u"\\app.exe.temp", {"http://h/app.exe", 3000, "\"v1\"", {{0, 2999}}});
    const ServedFile file{.content = content, .etag = "\"v1\""};
    const FaultyServer server(file, [](const ServedFile&, const TestRequest&, int get) {
        return get < 0
                   ? std::optional<Answer>(Answer().Send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\n\r\n"))
                   : std::optional<Answer>();
    });
    Rig rig(dir.Text());
    rig.boxes.Answer(BoxAnswer::kNo);
    rig.Run(server.Url());
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kKeptComplete);
    // The record alone settles it: the user is asked and declines, and no content is requested.
    EXPECT_EQ(CountGets(server.Server()), 0);
    ASSERT_FALSE(rig.boxes.ShownTexts().empty());
    EXPECT_EQ(rig.boxes.ShownTexts().back(),
              u"Soubor je již stažený, přejete si ho stáhnout znovu?");
}

// A stop (pause, "Zrušit", closing the window, Ctrl+C) reaches the run
// wherever it waits. Each wait below would otherwise last a minute or more.
TEST(TransferFaults, AStopEndsTheRunWhereverItWaits) {
    const std::string content = RandomContent(100000, 21);
    // `stopWhen` tells that the run has reached the wait in question, so the stop cannot come too
    // early and test something else. `partialAfter` is what must be on disk afterwards.
    struct Case {
        const char* name;
        Fault fault;
        std::function<bool(const Rig&, const TestServer&)> stopWhen;
        std::string partialAfter;
    };
    const Case cases[] = {
        {"a silent size query",
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             return get < 0 ? std::optional<Answer>(Answer().Wait(60000)) : std::nullopt;
         },
         [](const Rig&, const TestServer& server) { return !server.Requests().empty(); },
         content.substr(0, 1000)},
        {"a silent body",
         [](const ServedFile& f, const TestRequest& r, int get) -> std::optional<Answer> {
             if (get < 0) {
                 return std::nullopt;
             }
             // Ten bytes of body and then a minute of silence. Added to the 1000 on disk they make
             // the 1010 that both the stop condition and the expected file refer to.
             Answer stalled = f.Respond(r, 10);
             stalled.steps.back() = {Answer::Step::Kind::kWait, {}, 60000};
             return stalled;
         },
         [](const Rig& rig, const TestServer&) {
             // The total includes the bytes held before the run, so 1010 means that the ten new
             // ones have arrived.
             return rig.session.TransferredTotal.load() >= 1010;
         },
         content.substr(0, 1010)},
        {"the wait before the next try",
         [](const ServedFile&, const TestRequest&, int get) -> std::optional<Answer> {
             return get >= 0 ? std::optional<Answer>(Status503("Retry-After: 120\r\n"))
                             : std::nullopt;
         },
         [](const Rig& rig, const TestServer&) { return rig.session.RetryTry.load() > 0; },
         content.substr(0, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto partial = dir.Fs() / "app.exe.temp";
        WriteFile(partial, content.substr(0, 1000));
        // Vouches for the bytes 0 to 999, so the run resumes at exactly 1000 instead of asking for
        // the last KiB again, and the totals above hold.
        SaveRecord(dir.Text() + u"\\app.exe.temp",
                   {"http://h/app.exe", 100000, "\"v1\"", {{0, 999}}});
        const ServedFile file{.content = content, .etag = "\"v1\""};
        const FaultyServer server(file, c.fault);
        // Passes SteadyRetryWaiter in place of the waiter that notes the waits for the table test:
        // here the wait has to take real time, so that the stop has something to interrupt.
        Rig rig(dir.Text(), true, &SteadyRetryWaiter());
        // Starts the worker by hand rather than through Run, because the test has to act while the
        // run is still going.
        rig.session.DownloadURL.Set(server.Url());
        rig.worker.SetActive(true);
        // Keeps a run that never reaches its wait from hanging the test. 20 seconds also lie well
        // below the minute the server stays silent.
        const auto deadline = Clock::now() + seconds(20);
        while (!c.stopWhen(rig, server.Server()) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asks the condition again, since the loop also ends when the deadline passes.
        ASSERT_TRUE(c.stopWhen(rig, server.Server())) << "the run never got there";
        // Read before the stop, because ending the run sets the try back to 0, as checked below.
        const int waitingTry = rig.session.RetryTry.load();
        const int secondsLeft = rig.session.RetrySecondsLeft.load();

        rig.session.Paused = true;
        rig.session.StopRequested = true;
        rig.worker.SetActive(false);
        // Generous against a loaded machine, far below the waits it ends.
        EXPECT_TRUE(rig.worker.WaitForEnd(seconds(5)));
        // Waits without a limit, so the worker is done before the file and session are read even
        // if the check above failed.
        rig.worker.WaitFor();

        EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kStopped);
        EXPECT_TRUE(ReadWholeFile(partial) == c.partialAfter) << "the partial file intact";
        EXPECT_EQ(rig.session.RetryTry.load(), 0) << "the wait is over";
        // True only for the wait between tries; in the other two cases no retry is pending when
        // the stop comes.
        if (waitingTry > 0) {
            EXPECT_EQ(waitingTry, 2) << "the second try was due";
            EXPECT_GT(secondsLeft, 0);
            // The countdown starts from the server's Retry-After of 120 and can only be at or
            // below it.
            EXPECT_LE(secondsLeft, 120);
        }
    }
}

// A file that changes on the server between two runs of the program, with
// the same size or another, from a server that honours If-Range or one that
// ignores it, with an ETag or a Last-Modified: the result is the new file.
TEST(TransferFaults, AFileChangedBetweenRunsIsNeverSpliced) {
    // `newSize` is the size after the change; the first version has 50000 bytes in each case.
    // `byDate` selects Last-Modified instead of ETag as the one validator the server gives.
    struct Case {
        const char* name;
        std::size_t newSize;
        bool honourIfRange;
        bool byDate;
        bool sizeQueryShowsVersion = false;  // else its answer names no version
    };
    const Case cases[] = {
        {"same size, If-Range honoured, ETag", 50000, true, false},
        {"other size, If-Range honoured, ETag", 70000, true, false},
        {"same size, If-Range ignored, ETag", 50000, false, false},
        {"other size, If-Range ignored, ETag", 30000, false, false},
        {"same size, If-Range honoured, Last-Modified", 50000, true, true},
        {"other size, If-Range ignored, Last-Modified", 70000, false, true},
        {"smaller than the partial, If-Range ignored, seen by the size query", 15000, false, false,
         true},
        {"same size, seen by the size query by its date", 50000, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Not const: the content and validator are replaced between the two runs, and the server's
        // handler sees the change through its reference. Both runs thus talk to the same URL.
        ServedFile file{.content = RandomContent(50000, 31), .honourIfRange = c.honourIfRange};
        // Sets only one of the two fields and leaves the other empty, so the run cannot fall back
        // on the other kind of validator.
        const auto version = [&](const char* tag, const char* date) {
            (c.byDate ? file.lastModified : file.etag) = c.byDate ? date : tag;
        };
        version("\"v1\"", "Sun, 01 Jun 2025 08:00:00 GMT");
        // A copy, because the field itself is overwritten with the second version before the value
        // is compared with If-Range.
        const std::string firstValidator = c.byDate ? file.lastModified : file.etag;
        std::atomic<bool> cut{true};
        TestServer server([&](const TestRequest& r) {
            if (r.method == "HEAD" && !c.sizeQueryShowsVersion) {
                return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                     std::to_string(file.content.size()) + "\r\n\r\n");
            }
            // exchange(false) returns true once, so only the very first GET is cut, at 20000
            // bytes. The method is tested first, so a HEAD does not use up the cut.
            return r.method == "GET" && cut.exchange(false) ? file.Respond(r, 20000)
                                                            : file.Respond(r);
        });
        {
            // The inner block destroys the first rig before the second is made, as when the
            // program is closed and started again: only the files on disk carry over.
            Rig first(dir.Text(), false);  // the first run ends at the cut
            first.Run(server.Url("/app.exe"));
            ASSERT_EQ(first.session.Outcome.load(), TransferOutcome::kFailed);
        }
        ASSERT_EQ(ReadWholeFile(dir.Fs() / "app.exe.temp").size(), 20000u);
        EXPECT_EQ(LoadRecord(dir.Text() + u"\\app.exe.temp").record.validator, firstValidator);

        // Changed while no run is active. The other seed makes the bytes differ even where the
        // size stays at 50000.
        file.content = RandomContent(c.newSize, 32);
        version("\"v2\"", "Sun, 01 Jun 2025 09:00:00 GMT");
        Rig second(dir.Text());
        second.Run(server.Url("/app.exe"));
        EXPECT_EQ(second.session.Outcome.load(), TransferOutcome::kComplete)
            << Utf16ToUtf8(second.session.OutcomeReason.Get());
        EXPECT_TRUE(ReadWholeFile(dir.Fs() / "app.exe.temp") == file.content)
            << "the new file, byte for byte";
        EXPECT_EQ(LoadRecord(dir.Text() + u"\\app.exe.temp").record.validator,
                  c.byDate ? file.lastModified : file.etag)
            << "the record names the new version";
        const auto requests = server.Requests();
        // The search below starts at begin() + 2, which needs at least two requests.
        ASSERT_GE(requests.size(), 2u);
        // Skips the first run's HEAD and its one cut GET, then finds the second run's first GET
        // past its own size query.
        const auto resumed = std::find_if(requests.begin() + 2, requests.end(),
                                          [](const TestRequest& r) { return r.method == "GET"; });
        ASSERT_NE(resumed, requests.end());
        // The size query tells the change by the version it names or by
        // another size than the record's.
        if (c.sizeQueryShowsVersion || c.newSize != 50000) {
            EXPECT_EQ(resumed->Header("Range"), "bytes=0-") << "the change is known before any GET";
            // Starting from 0 keeps nothing of the old file, so there is no version to make the
            // request depend on.
            EXPECT_FALSE(resumed->Header("If-Range"));
        } else {
            // The size query names no version: the last KiB shows whose
            // bytes the file holds.
            EXPECT_EQ(resumed->Header("Range"), "bytes=18976-");
            // The old version's validator goes along. A server that honours it sends the whole new
            // file; one that ignores it sends the new file's bytes from 18976, and the KiB that
            // overlaps the old bytes gives the change away.
            EXPECT_EQ(resumed->Header("If-Range"), firstValidator);
        }
    }
}

// The user chose to download a complete file again, but it cannot be deleted.
TEST(TransferFaults, AFailedDeleteEndsTheRunSayingWhy) {
    const std::string content = RandomContent(3000, 41);
    ScratchDir dir;
    const auto partial = dir.Fs() / "app.exe.temp";
    WriteFile(partial, content);
    SaveRecord(dir.Text() + u"\\app.exe.temp", {"http://h/app.exe", 3000, "\"v1\"", {{0, 2999}}});
    // Declared after the directory, so it is released first and the directory can then be cleaned
    // up.
    const testing::Undeletable held(partial);
    if (!held.Active()) {
        GTEST_SKIP() << "this system cannot make a file undeletable for the test";
    }
    const ServedFile file{.content = content, .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return file.Respond(r); });
    Rig rig(dir.Text());
    // Yes means downloading again, which first has to delete the old file; that is the step that
    // fails here.
    rig.boxes.Answer(BoxAnswer::kYes);
    rig.Run(server.Url("/app.exe"));
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kFailed);
    const std::u16string reason = rig.session.OutcomeReason.Get();
    EXPECT_NE(reason.find(u"nelze smazat"), std::u16string::npos) << Utf16ToUtf8(reason);
    EXPECT_GT(reason.size(), reason.find(u": ") + 2) << "with the system's text";
    EXPECT_EQ(ReadWholeFile(partial), content);
    // The failed delete ends the run before any content is requested, so the complete old file is
    // still there.
    EXPECT_EQ(CountGets(server), 0);
}

}  // namespace
}  // namespace vrbolan
