// The transfer engine on its worker against the scripted loopback server.
#include "transfer/resumable_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/message_boxes.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"
#include "support/transfer_rig.h"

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

std::string Content(std::size_t size) {
    return testing::RandomContent(size, 42);
}

// A file server that honours open-ended ranges, HEAD included.
Answer Serve(const std::string& content, const TestRequest& request) {
    return ServedFile{.content = content}.Respond(request);
}

// The scratch folder comes first: the engine downloads into it.
struct WithScratchDir {
    ScratchDir dir;
};

class Transfer : public ::testing::Test, protected WithScratchDir, protected testing::TransferRig {
  protected:
    Transfer() : TransferRig(dir.Text()) {}

    using TransferRig::Run;  // not the test's own

    void Pause() {
        session.Paused = true;
        session.StopRequested = true;
        worker.SetActive(false);
    }

    void Continue() {
        session.Paused = false;
        session.StopRequested = false;
        worker.SetActive(true);
    }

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

TEST_F(Transfer, APartialFileIsResumedFromItsSize) {
    const std::string content = Content(5000);
    std::ofstream(Partial("app.exe"), std::ios::binary) << content.substr(0, 1000);
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(server.Requests().at(1).Header("Range"), "bytes=1000-");
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    EXPECT_EQ(session.TransferredTotal.load(), 5000);
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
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
        const std::int64_t before = session.TransferredTotal.load();
        while (session.TransferredTotal.load() < before + 64 * 1024 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pause();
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
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0], 0);
    EXPECT_EQ(ranges[1], sizesAtContinue[0]);
    EXPECT_EQ(ranges[2], sizesAtContinue[1]);
    EXPECT_GT(ranges[2], ranges[1]);
}

TEST_F(Transfer, AnAlreadyCompleteFileIsKeptOrFetchedAgainAsTheUserSays) {
    const std::string content = Content(3000);
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    for (const BoxAnswer answer : {BoxAnswer::kNo, BoxAnswer::kYes}) {
        std::ofstream(Partial("app.exe"), std::ios::binary) << content;
        session.AlreadyComplete = false;
        boxes.Answer(answer);
        const std::size_t before = server.Requests().size();
        Run(server.Url("/app.exe"));
        const auto requests = server.Requests();
        ASSERT_FALSE(boxes.ShownTexts().empty());
        EXPECT_EQ(boxes.ShownTexts().back(),
                  u"Soubor je již stažený, přejete si ho stáhnout znovu?");
        EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
        if (answer == BoxAnswer::kNo) {
            EXPECT_EQ(requests.size() - before, 1u) << "HEAD only";
            EXPECT_EQ(session.Outcome.load(), TransferOutcome::kKeptComplete);
            EXPECT_EQ(session.ProgressMax.load(), 3000) << "shown at its real size";
            EXPECT_EQ(session.TransferredTotal.load(), 3000);
        } else {
            EXPECT_EQ(requests.back().method, "GET");
            EXPECT_EQ(requests.back().Header("Range"), "bytes=0-");
            EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
        }
    }
}

TEST_F(Transfer, SpacesGoAsPercent20WhileTheNameKeepsThem) {
    const std::string content = Content(100);
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    Run(server.Url("/My App.exe"));
    for (const auto& r : server.Requests()) {
        EXPECT_EQ(r.target, "/My%20App.exe");
    }
    EXPECT_EQ(testing::ReadWholeFile(Partial("My App.exe")), content);
}

TEST_F(Transfer, APartialFileLongerThanTheRemoteFileIsLeftAlone) {
    const std::string content = Content(1000);
    const std::string longer = Content(1500);
    std::ofstream(Partial("app.exe"), std::ios::binary) << longer;
    TestServer server([&](const TestRequest& r) { return Serve(content, r); });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(server.Requests().back().Header("Range"), "bytes=1500-");
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), longer);
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kFailed);
}

TEST_F(Transfer, NoLengthFromHeadStillDownloadsANewFile) {
    const std::string content = Content(2000);
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Answer().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        }
        return Answer().Send(Reply(200, content));
    });
    Run(server.Url("/app.exe"));
    ASSERT_EQ(boxes.ShownTexts().size(), 1u);
    EXPECT_EQ(boxes.ShownTexts()[0], u"Nezjištěna velikost souboru ! ");
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content);
    EXPECT_EQ(session.ProgressMax.load(), 2000) << "the size from the GET answer";
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
}

TEST_F(Transfer, TheWholeFileInsteadOfTheRestRestartsThePartialFile) {
    const std::string content = Content(5000);
    std::ofstream(Partial("app.exe"), std::ios::binary) << content.substr(0, 1000);
    TestServer server([&](const TestRequest& r) {
        return r.method == "HEAD" ? Serve(content, r) : Answer().Send(Reply(200, content));
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content)
        << "not appended after the old bytes";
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
        return Answer().Send(
            Reply(206, content.substr(500), "Content-Range: bytes 500-4999/5000\r\n"));
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content.substr(0, 1000));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kFailed);
}

TEST_F(Transfer, ACutIsResumedByItselfWithIfRange) {
    const ServedFile file{.content = Content(10000), .etag = "\"v7\""};
    std::atomic<int> gets{0};
    TestServer server([&](const TestRequest& r) {
        if (r.method == "GET" && gets++ == 0) {
            return file.Respond(r, 4321);
        }
        return file.Respond(r);
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), file.content);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[1].Header("If-Range")) << "a new file asks for everything";
    EXPECT_EQ(requests[2].Header("Range"), "bytes=4321-");
    EXPECT_EQ(requests[2].Header("If-Range"), "\"v7\"");
    EXPECT_EQ(waiter.Waits(), std::vector<std::chrono::seconds>{std::chrono::seconds(1)});
    EXPECT_FALSE(std::filesystem::exists(dir.Fs() / "app.exe.temp.validator"))
        << "nothing stays beside a complete file";
    EXPECT_EQ(session.RetryTry.load(), 0);
}

// As vrbolan-get --no-retry runs: the first failure ends the run, and the
// validator stays beside the partial file for the next run.
TEST_F(Transfer, WithoutRetriesACutEndsTheRunWithExactlyTheBytesReceived) {
    ResumableTransfer once{session, client, boxes, NumberSeparators{u",", u"."},
                           RetrySettings{false, &waiter}};
    once.AttachTo(worker);
    const ServedFile file{.content = Content(10000), .etag = "\"v7\""};
    TestServer server([&](const TestRequest& r) { return file.Respond(r, 4321); });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kFailed);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), file.content.substr(0, 4321));
    EXPECT_EQ(testing::ReadWholeFile(dir.Fs() / "app.exe.temp.validator"), "\"v7\"");
    EXPECT_TRUE(waiter.Waits().empty());
}

}  // namespace
}  // namespace vrbolan
