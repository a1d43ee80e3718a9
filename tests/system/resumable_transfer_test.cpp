// The transfer engine on its worker against the scripted loopback server.
#include "transfer/run/resumable_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/file_ops.h"
#include "platform/os/message_boxes.h"
#include "platform/text/utf.h"
#include "support/record_checks.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"
#include "transfer/disk/file_names.h"
#include "transfer/disk/partial_file.h"
#include "transfer/disk/record_file.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::RangeStart;
using testing::Reply;
using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

// The fixed seed gives the same bytes on each call with the same size; tests that need different
// bytes use another seed.
std::string Content(std::size_t size) {
    return testing::RandomContent(size, 42);
}

// A file server that honours open-ended ranges, HEAD included.
Answer Serve(const std::string& content, const TestRequest& request) {
    // Without an etag the answers name no version, so a partial file met by these tests has to
    // prove itself by its last bytes.
    return ServedFile{.content = content}.Respond(request);
}

// The scratch folder comes first: the engine downloads into it.
struct WithScratchDir {
    ScratchDir dir;
};

class Transfer : public ::testing::Test, protected WithScratchDir, protected testing::TransferRig {
  protected:
    // Bases are built in the order they are listed, so dir already exists when the rig asks for
    // its text. As a member of this class it would not exist yet.
    Transfer() : TransferRig(dir.Text()) {}

    using TransferRig::Run;  // not the test's own

    // Sets both flags before the worker is told to stop, so the run finds them when it ends. It
    // does not wait: a test must call worker.WaitFor() before it reads the outcome or the file's
    // size.
    void Pause() {
        session.Paused = true;
        session.StopRequested = true;
        worker.SetActive(false);
    }

    // Clears the stop before the worker starts, or the new run would meet the old request. The
    // address stays in the session, so the same download goes on.
    void Continue() {
        session.Paused = false;
        session.StopRequested = false;
        worker.SetActive(true);
    }

    // The same file that the engine names with a backslash after the folder; tests write and read
    // it here through std::filesystem and pass the backslash form to the record functions.
    std::filesystem::path Partial(const std::string& name) const {
        return dir.Fs() / (name + ".temp");
    }
};

TEST_F(Transfer, ANewFileIsCreatedAndFetchedFromByteZero) {
    const std::string content = Content(5000);
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    Run(server.Url("/dl/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    // Request 0 is the size query, request 1 the GET. A new file is asked for with an open range
    // from byte 0, not without a range.
    EXPECT_EQ(server.Requests().at(1).Header("Range"), "bytes=0-");
    EXPECT_EQ(session.ProgressMax.load(), 5000);
    EXPECT_EQ(session.TransferredTotal.load(), 5000);
    EXPECT_EQ(session.TempFilePath.Get(), dir.Text() + u"\\app.exe.temp");
}

// Download servers move their files; the partial file keeps the name of the
// address the catalogue gave.
TEST_F(Transfer, AnAddressThatRedirectsIsFollowedByTheSizeQueryAndTheGet) {
    const std::string content = Content(5000);
    TestServer server([&](const TestRequest& r) {
        // The method is not looked at, so the size query and the GET are both redirected. The
        // result is still expected under app.exe, not under v2.bin.
        if (r.target == "/dl/app.exe") {
            return Answer().Send(Reply(302, "", "Location: /mirror/v2.bin\r\n"));
        }
        return Serve(content, r);
    });
    Run(server.Url("/dl/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    EXPECT_EQ(session.ProgressMax.load(), 5000);
}

// Bytes on disk are continued only when something shows they are the
// server's file: the stored version that the size query names, or, where no
// version is known, the server's own bytes just before the resume point.
// Anything else starts from byte 0, since a wrong beginning with a right end
// would be reported as a finished download.
TEST_F(Transfer, APartialFileIsContinuedOnlyWhereItProvesToBeTheFile) {
    const std::string content = Content(5000);
    const std::string other = testing::RandomContent(5000, 43);
    // One state of the disk before a run and the first GET it must lead to. An empty range marks
    // the case whose record is written by hand in an unknown format; it expects a start from byte
    // 0.
    struct Case {
        const char* name;
        std::string partial;
        std::optional<PartialRecord> record;  // the url "." stands for the one asked for
        std::string range;                    // of the first GET
        std::optional<std::string> ifRange;
    };
    // Where no version settles it, the run asks again for the last 1024 bytes it has: 3000 - 1024
    // = 1976. The first case continues although its record holds another address, since the
    // version matches. In the last case the file has 2004 bytes, but the record covers 0 to 1999
    // without a gap, so the run goes on at 2000 and both the junk and the range at 4000 are
    // ignored.
    const Case cases[] = {
        {"the stored version, named by the size query", content.substr(0, 3000),
         PartialRecord{"http://elsewhere/signed?1", 5000, "\"v1\"", {{0, 2999}}}, "bytes=3000-",
         "\"v1\""},
        {"no record (an older build's): its last KiB matches", content.substr(0, 3000),
         std::nullopt, "bytes=1976-", std::nullopt},
        {"no record: its last KiB differs", other.substr(0, 3000), std::nullopt, "bytes=1976-",
         std::nullopt},
        {"no validator, the same address: its last KiB matches", content.substr(0, 3000),
         PartialRecord{".", 5000, std::nullopt, {{0, 2999}}}, "bytes=1976-", std::nullopt},
        {"no validator, another address (another catalogue entry)", other.substr(0, 3000),
         PartialRecord{"http://other/prog2/app.exe", 5000, std::nullopt, {{0, 2999}}}, "bytes=0-",
         std::nullopt},
        {"another size than the size query's", content.substr(0, 3000),
         PartialRecord{".", 4000, "\"v1\"", {{0, 2999}}}, "bytes=0-", std::nullopt},
        {"a record of a format this build does not know", content.substr(0, 3000), std::nullopt, "",
         std::nullopt},
        {"ranges from byte 0: only what they cover goes on", content.substr(0, 2000) + "junk",
         PartialRecord{".", 5000, "\"v1\"", {{0, 1999}, {4000, 4999}}}, "bytes=2000-", "\"v1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServedFile file{.content = content, .etag = "\"v1\""};
        TestServer server([&](const TestRequest& r) { return file.Respond(r); });
        const std::u16string url = server.Url("/app.exe");
        const std::u16string partial = dir.Text() + u"\\app.exe.temp";
        std::ofstream(Partial("app.exe"), std::ios::binary) << c.partial;
        // The cases share one folder and a finished run leaves its record there, so the record of
        // the case before has to go first.
        ForgetRecord(partial);
        if (c.record) {
            PartialRecord record = *c.record;
            if (record.url == ".") {
                record.url = Utf16ToUtf8(url);
            }
            SaveRecord(partial, record);
        } else if (c.range.empty()) {
            // Written directly, since SaveRecord would write a record this build can read.
            std::ofstream(dir.Fs() / "app.exe.temp.rec", std::ios::binary) << "Vrbolan partial 2\n";
        }
        const std::size_t before = server.Requests().size();
        Run(url);
        EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
        EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
        // Counts the bytes kept from the disk as well as those received: a file continued at 3000
        // also ends at 5000.
        EXPECT_EQ(session.TransferredTotal.load(), 5000);
        const auto requests = server.Requests();
        ASSERT_GT(requests.size(), before + 1);
        // The request right after the size query. Where the last KiB differs, this GET is just the
        // check and a later one has to fetch the file from byte 0.
        const TestRequest& get = requests[before + 1];
        EXPECT_EQ(get.Header("Range").value_or(""), c.range.empty() ? "bytes=0-" : c.range);
        // Sent when the stored version was confirmed by the size query. In the cases checked by
        // content, or started from byte 0, the header must be absent.
        EXPECT_EQ(get.Header("If-Range"), c.ifRange);
        EXPECT_TRUE(testing::NamesTheVersion(LoadRecord(partial).record,
                                             {Utf16ToUtf8(url), 5000, "\"v1\"", {}}))
            << "the record names the complete file's version until it has its final name";
    }
}

TEST_F(Transfer, PauseAndContinueAskFromTheCurrentSizeEachTime) {
    const std::string content = Content(400 * 1024);
    // The body trickles in 16 KiB pieces, so a pause lands in the middle.
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Serve(content, r);
        }
        const std::int64_t from = RangeStart(r);
        Answer answer;
        // The length counts what is left from the asked start, while the total after the slash
        // stays that of the whole file.
        answer.Send("HTTP/1.1 206 OK\r\nContent-Length: " + std::to_string(content.size() - from) +
                    "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(content.size() - 1) + "/" + std::to_string(content.size()) +
                    "\r\n\r\n");
        for (std::size_t at = from; at < content.size(); at += 16 * 1024) {
            answer.Send(content.substr(at, 16 * 1024)).Wait(10);
        }
        return answer;
    });
    session.DownloadURL.Set(server.Url("/app.exe"));
    std::vector<std::int64_t> sizesAtContinue;
    worker.SetActive(true);
    for (int round = 0; round < 2; ++round) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // Each round waits for 64 KiB more than it began with, so the pause comes after real
        // progress. The deadline keeps a stuck transfer from hanging the test.
        const std::int64_t before = session.TransferredTotal.load();
        while (session.TransferredTotal.load() < before + 64 * 1024 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pause();
        // The size is read after the worker has ended; before that, bytes could still be on their
        // way to the file.
        worker.WaitFor();
        EXPECT_EQ(session.Outcome.load(), TransferOutcome::kStopped);
        sizesAtContinue.push_back(
            static_cast<std::int64_t>(std::filesystem::file_size(Partial("app.exe"))));
        Continue();
    }
    worker.WaitFor();
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    std::vector<std::int64_t> ranges;
    for (const auto& r : server.Requests()) {
        if (r.method == "GET") {
            ranges.push_back(RangeStart(r));
        }
    }
    // The server names no version: each continue asks again for the last
    // KiB it has, to show that the file is still the same.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0], 0);
    // The overlap is 1024 bytes: a file stopped at 81920 bytes would be asked for from 80896.
    EXPECT_EQ(ranges[1], sizesAtContinue[0] - 1024);
    EXPECT_EQ(ranges[2], sizesAtContinue[1] - 1024);
    EXPECT_GT(ranges[2], ranges[1]);
}

// "Already downloaded" is asked only of a file shown to be the server's: by
// its record's version, or by its last KiB where no version is known. Only
// a stop before the answer keeps "Ano" from deleting anything.
TEST_F(Transfer, AnAlreadyCompleteFileIsKeptOrFetchedAgainAsTheUserSays) {
    const std::string content = Content(3000);
    const ServedFile file{.content = content, .etag = "\"v1\""};
    TestServer server([&](const TestRequest& r) { return file.Respond(r); });
    const std::u16string url = server.Url("/app.exe");
    const std::u16string partial = dir.Text() + u"\\app.exe.temp";
    // One answer to the question and what must follow from it. An empty gets means that the size
    // query was enough and no content was fetched.
    struct Case {
        const char* name;
        bool recorded;
        BoxAnswer answer;
        bool stopWhileAsked;
        std::vector<std::string> gets;  // their ranges
        TransferOutcome outcome;
    };
    // Without a record the last KiB is compared before the question: 3000 - 1024 = 1976. With a
    // record the version answers that, so keeping the file needs no GET, and fetching it again
    // needs one from byte 0.
    const Case cases[] = {
        {"recorded, kept", true, BoxAnswer::kNo, false, {}, TransferOutcome::kKeptComplete},
        {"recorded, fetched again",
         true,
         BoxAnswer::kYes,
         false,
         {"bytes=0-"},
         TransferOutcome::kComplete},
        {"no record: its end checked, kept",
         false,
         BoxAnswer::kNo,
         false,
         {"bytes=1976-"},
         TransferOutcome::kKeptComplete},
        {"stopped while asked, then Ano",
         true,
         BoxAnswer::kYes,
         true,
         {},
         TransferOutcome::kStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the complete file back for each case, since the cases share the folder, the server
        // and the session.
        std::ofstream(Partial("app.exe"), std::ios::binary) << content;
        ForgetRecord(partial);
        if (c.recorded) {
            SaveRecord(partial, {Utf16ToUtf8(url), 3000, "\"v1\"", {{0, 2999}}});
        }
        boxes.Answer(c.answer);
        const std::size_t before = server.Requests().size();
        if (c.stopWhileAsked) {
            // "Zrušit" or the window's close box while the question is open.
            boxes.Hold();
            session.DownloadURL.Set(url);
            worker.SetActive(true);
            ASSERT_TRUE(boxes.WaitShown(boxes.ShownTexts().size() + 1));
            session.StopRequested = true;
            worker.SetActive(false);
            boxes.Release();
            worker.WaitFor();
            // The session is shared by the cases, so the stop is not left standing for a run that
            // comes after.
            session.StopRequested = false;
        } else {
            Run(url);
        }
        std::vector<std::string> gets;
        const auto requests = server.Requests();
        // The server is shared too, so the count starts at the requests of this case.
        for (std::size_t i = before; i < requests.size(); ++i) {
            if (requests[i].method == "GET") {
                gets.push_back(requests[i].Header("Range").value_or(""));
            }
        }
        ASSERT_FALSE(boxes.ShownTexts().empty());
        EXPECT_EQ(boxes.ShownTexts().back(),
                  u"Soubor je již stažený, přejete si ho stáhnout znovu?");
        EXPECT_EQ(gets, c.gets);
        EXPECT_EQ(session.Outcome.load(), c.outcome);
        // Holds for a file that was kept, fetched again or stopped. In the stopped case it shows
        // that "Ano" deleted nothing.
        EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
        EXPECT_EQ(LoadRecord(partial).state, StoredRecord::State::kUsable)
            << "the record stays until the file has its final name";
        if (c.outcome == TransferOutcome::kKeptComplete) {
            EXPECT_EQ(session.ProgressMax.load(), 3000) << "shown at its real size";
            EXPECT_EQ(session.TransferredTotal.load(), 3000);
        }
    }
}

// A complete file that could not get its final name ("Ne" to overwriting,
// or the program ended while it asked) is the old version once the server's
// file has changed: never the beginning of the new one.
TEST_F(Transfer, ACompleteFileOfAnOlderVersionIsNotContinued) {
    const std::string old = Content(3000);
    const std::u16string partial = dir.Text() + u"\\app.exe.temp";
    // The same size leaves the version as the sole difference; with 3500 the old 3000 bytes could
    // pass for a beginning; with 2500 the old file is longer than the new one.
    for (const std::size_t newSize : {3000u, 3500u, 2500u}) {
        SCOPED_TRACE(newSize);
        const ServedFile file{.content = testing::RandomContent(newSize, 44), .etag = "\"v2\""};
        TestServer server([&](const TestRequest& r) { return file.Respond(r); });
        std::ofstream(Partial("app.exe"), std::ios::binary) << old;
        SaveRecord(partial, {Utf16ToUtf8(server.Url("/app.exe")), 3000, "\"v1\"", {{0, 2999}}});
        // Should the question come up after all, this answer would keep the old file, and the
        // checks of the outcome and the content would fail as well.
        boxes.Answer(BoxAnswer::kNo);
        // The boxes are shared by all three sizes, so the count is compared with the one before
        // the run, not with zero.
        const std::size_t shown = boxes.ShownTexts().size();
        Run(server.Url("/app.exe"));
        EXPECT_EQ(boxes.ShownTexts().size(), shown) << "nothing asked: it is not downloaded yet";
        EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
        EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), file.content);
    }
}

TEST_F(Transfer, SpacesGoAsPercent20WhileTheNameKeepsThem) {
    const std::string content = Content(100);
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    Run(server.Url("/My App.exe"));
    // Covers the size query as well as the GET: both must carry the encoded form, while the file
    // on disk is looked for with the space.
    for (const auto& r : server.Requests()) {
        EXPECT_EQ(r.target, "/My%20App.exe");
    }
    EXPECT_EQ(testing::ReadWholeFile(Partial("My App.exe")), content);
}

// Longer than the server's file, it cannot be its beginning: asking for
// the rest would be refused (416) on every run for ever.
TEST_F(Transfer, APartialFileLongerThanTheRemoteFileStartsAgain) {
    const std::string content = Content(1000);
    // 1500 bytes on disk against 1000 on the server, and no record that could name a version.
    std::ofstream(Partial("app.exe"), std::ios::binary) << Content(1500);
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    Run(server.Url("/app.exe"));
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // Just the last request is checked: whatever was asked before it, the run has to end with a
    // fetch from byte 0.
    EXPECT_EQ(requests.back().Header("Range"), "bytes=0-");
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
}

TEST_F(Transfer, NoLengthFromHeadStillDownloadsANewFile) {
    const std::string content = Content(2000);
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            // A chunked answer carries no Content-Length, so the size query succeeds without
            // telling a size.
            return Answer().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        }
        return Answer().Send(Reply(200, content));
    });
    Run(server.Url("/app.exe"));
    // The user is told once that the size is unknown, and the download goes on all the same.
    ASSERT_EQ(boxes.ShownTexts().size(), 1u);
    EXPECT_EQ(boxes.ShownTexts()[0], u"Nezjištěna velikost souboru ! ");
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    EXPECT_EQ(session.ProgressMax.load(), 2000) << "the size from the GET answer";
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
}

// Neither the size query nor the GET tells the size: the window is told
// that no total is known (-1), not a size of 0.
TEST_F(Transfer, ASizeNobodyTellsIsPublishedAsUnknown) {
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Answer().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        }
        // One chunk of 5 bytes, then the empty chunk that ends the body. The end is thus known
        // although the size never was, and the run can count as complete.
        return Answer().Send(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), "hello");
    EXPECT_EQ(session.ProgressMax.load(), -1);
    EXPECT_EQ(session.TransferredTotal.load(), 5);
}

TEST_F(Transfer, TheWholeFileInsteadOfTheRestRestartsThePartialFile) {
    const std::string content = Content(5000);
    std::ofstream(Partial("app.exe"), std::ios::binary) << content.substr(0, 1000);
    TestServer server([&](const TestRequest& r) {
        // The size query is answered as usual, but the GET ignores the range and sends 200 with
        // all 5000 bytes. Appended to the 1000 on disk they would make a file of 6000.
        return r.method == "HEAD" ? Serve(content, r) : Answer().Send(Reply(200, content));
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content)
        << "not appended after the old bytes";
    // The 1000 old bytes must leave the count when the file starts again, or it would end at 6000.
    EXPECT_EQ(session.TransferredTotal.load(), 5000);
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
}

TEST_F(Transfer, APartOtherThanTheOneAskedForLeavesTheFileAsItWas) {
    const std::string content = Content(5000);
    std::ofstream(Partial("app.exe"), std::ios::binary) << content.substr(0, 1000);
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Serve(content, r);
        }
        // The body fits its own header, 4500 bytes from 500 to 4999, so the start in Content-Range
        // is what gives it away. It has to be compared with the range asked for before a byte is
        // written.
        return Answer().Send(
            Reply(206, content.substr(500), "Content-Range: bytes 500-4999/5000\r\n"));
    });
    Run(server.Url("/app.exe"));
    // Neither shortened nor overwritten, so the bytes already there remain for a later run.
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content.substr(0, 1000));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kFailed);
}

TEST_F(Transfer, ACutIsResumedByItselfWithIfRange) {
    const ServedFile file{.content = Content(10000), .etag = "\"v7\""};
    std::atomic<int> gets{0};
    TestServer server([&](const TestRequest& r) {
        // The && keeps the size query out of the count, so the first GET is the one cut after 4321
        // bytes. The counter is atomic because the handler may run on the server's threads.
        if (r.method == "GET" && gets++ == 0) {
            return file.Respond(r, 4321);
        }
        return file.Respond(r);
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), file.content);
    const auto requests = server.Requests();
    // The size query, the GET that was cut and the one that resumed: the second try does not ask
    // for the size again.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[1].Header("If-Range")) << "a new file asks for everything";
    // With a version known, the run goes on at the exact byte, without the overlap of a KiB.
    // If-Range covers a change on the server: a server with another version sends the whole file
    // instead of the rest.
    EXPECT_EQ(requests[2].Header("Range"), "bytes=4321-");
    EXPECT_EQ(requests[2].Header("If-Range"), "\"v7\"");
    // One cut costs one wait, of a second, before the next try.
    EXPECT_EQ(waiter.Waits(), std::vector<std::chrono::seconds>{std::chrono::seconds(1)});
    EXPECT_EQ(LoadRecord(dir.Text() + u"\\app.exe.temp").record.validator, "\"v7\"")
        << "the record stays until the file has its final name";
    // The number of the try is cleared once the download succeeds, so no retry is still shown.
    EXPECT_EQ(session.RetryTry.load(), 0);
}

// At the longest name a folder entry may have (the partial file's name is
// 255 bytes; under Windows its path is far beyond MAX_PATH), a download
// that is cut and resumed works as any other, record and final name included.
TEST_F(Transfer, ANameAsLongAsAllowedDownloadsResumesAndGetsItsName) {
    // 246 letters and ".exe" make 250 bytes, and ".temp" brings the partial file's name to 255.
    const std::string name = std::string(246, 'n') + ".exe";
    const ServedFile file{.content = Content(10000), .etag = "\"v1\""};
    std::atomic<int> gets{0};
    TestServer server([&](const TestRequest& r) {
        return r.method == "GET" && gets++ == 0 ? file.Respond(r, 4000) : file.Respond(r);
    });
    Run(server.Url("/" + name));
    ASSERT_EQ(session.Outcome.load(), TransferOutcome::kComplete)
        << Utf16ToUtf8(session.OutcomeReason.Get());
    const std::u16string partial = session.TempFilePath.Get();
    // Asks for twice the expected size, so that bytes left over after the end would show as a
    // difference.
    EXPECT_EQ(ReadFileBytes(partial, 0, 20000), file.content);
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Range"), "bytes=4000-");
    const std::u16string finalPath = FinalFilePath(session);
    PartialFile::RenameToFinal(partial, finalPath);
    EXPECT_EQ(LocalFileSize(finalPath), 10000);
    // -1 is the size of a file that does not exist: the partial file was moved, not copied.
    EXPECT_EQ(LocalFileSize(partial), -1);
    // Four more bytes for ".rec" would take the partial name past 255, so the record's name is
    // asked from RecordPath instead of being spelled out here.
    EXPECT_EQ(LocalFileSize(RecordPath(partial)), -1) << "the record went with the rename";
}

// As vrbolan-get --no-retry runs: the first failure ends the run, and the
// record stays beside the partial file for the next run.
TEST_F(Transfer, WithoutRetriesACutEndsTheRunWithExactlyTheBytesReceived) {
    // A second engine on the rig's session, client and boxes, with retries switched off. It has to
    // be attached to the worker before Run, which would otherwise start the rig's own engine.
    ResumableTransfer once{session, client, boxes, NumberSeparators{u",", u"."},
                           RetrySettings{false, &waiter}};
    once.AttachTo(worker);
    const ServedFile file{.content = Content(10000), .etag = "\"v7\""};
    // Each GET is cut after 4321 bytes, so a retry would get further than the size checked below.
    TestServer server([&](const TestRequest& r) { return file.Respond(r, 4321); });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kFailed);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), file.content.substr(0, 4321));
    // Ranges include their last byte: 0 to 4320 are the 4321 bytes received. The record must claim
    // exactly these, with the full size and the version the next run needs to continue.
    EXPECT_EQ(LoadRecord(dir.Text() + u"\\app.exe.temp").record,
              (PartialRecord{Utf16ToUtf8(server.Url("/app.exe")), 10000, "\"v7\"", {{0, 4320}}}));
    EXPECT_TRUE(waiter.Waits().empty());
}

}  // namespace
}  // namespace vrbolan
