// The transfer engine on its worker against the scripted loopback server.
#include "transfer/resumable_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "platform/http/http_client.h"
#include "platform/os/message_boxes.h"
#include "session/download_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_boxes.h"
#include "support/test_server.h"
#include "transfer/worker_thread.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::Reply;
using testing::ScratchDir;
using testing::ScriptedBoxes;
using testing::TestRequest;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

std::string Content(std::size_t size) {
    std::string text(size, '\0');
    std::mt19937 random(42);
    for (auto& c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

std::int64_t RangeStart(const TestRequest& request) {
    const auto range = request.Header("Range");
    return range ? std::stoll(range->substr(6)) : 0;
}

// A file server that honours open-ended ranges, HEAD included.
Answer Serve(const std::string& content, const TestRequest& request) {
    if (request.method == "HEAD") {
        return Answer().Send(
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n");
    }
    const std::int64_t from = RangeStart(request);
    if (from >= static_cast<std::int64_t>(content.size()) && from > 0) {
        return Answer().Send(Reply(416, ""));
    }
    return Answer().Send(Reply(206, std::string_view(content).substr(from),
                               "Content-Range: bytes " + std::to_string(from) + "-" +
                                   std::to_string(content.size() - 1) + "/" +
                                   std::to_string(content.size()) + "\r\n"));
}

class Transfer : public ::testing::Test {
  protected:
    Transfer() {
        session.DownloadDirSetting.Set(dir.Text());
        worker.onRun = [this](WorkerThread& w) { transfer.ThreadRun(w); };
        worker.onStart = [this] { client.ResetAbort(); };
        worker.onStop = [this] { client.Abort(); };
    }

    void Run(const std::u16string& url) {
        session.DownloadURL.Set(url);
        worker.SetActive(true);
        worker.WaitFor();
    }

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

    ScratchDir dir;
    DownloadSession session;
    HttpClient client{HttpClientSettings::ForTransfer()};
    ScriptedBoxes boxes;
    ResumableTransfer transfer{session, client, boxes, NumberSeparators{u",", u"."}};
    WorkerThread worker;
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

TEST_F(Transfer, ACutInMidBodyLeavesExactlyTheBytesReceived) {
    const std::string content = Content(10000);
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Serve(content, r);
        }
        return Answer()
            .Send(
                "HTTP/1.1 206 OK\r\nContent-Length: 10000\r\nContent-Range: bytes "
                "0-9999/10000\r\n\r\n")
            .Send(content.substr(0, 4321))
            .Wait(20)
            .Reset();
    });
    Run(server.Url("/app.exe"));
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), content.substr(0, 4321));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kFailed);
}

TEST_F(Transfer, StoppingAStalledRunReturnsPromptly) {
    TestServer server([](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        }
        return Answer()
            .Send(
                "HTTP/1.1 206 OK\r\nContent-Length: 1000\r\nContent-Range: bytes "
                "0-999/1000\r\n\r\n0123456789")
            .Wait(60000);
    });
    session.DownloadURL.Set(server.Url("/app.exe"));
    worker.SetActive(true);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (session.TransferredTotal.load() < 10 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = Clock::now();
    session.StopRequested = true;
    worker.SetActive(false);
    worker.WaitFor();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kStopped);
    EXPECT_EQ(testing::ReadWholeFile(Partial("app.exe")), "0123456789");
}

// A server that cuts the connection at random offsets, about 20 times over a
// 64 MiB file; each new run resumes until the file is whole.
TEST_F(Transfer, SurvivesRepeatedCutsByteForByte) {
    const std::string content = Content(64 * 1024 * 1024);
    std::mt19937 random(7);
    std::mutex randomMutex;
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Serve(content, r);
        }
        const std::int64_t from = RangeStart(r);
        const std::int64_t left = static_cast<std::int64_t>(content.size()) - from;
        std::int64_t cut = 0;
        {
            std::lock_guard lock(randomMutex);
            cut = std::uniform_int_distribution<std::int64_t>(0, 6 * 1024 * 1024)(random);
        }
        Answer answer;
        answer.Send("HTTP/1.1 206 OK\r\nContent-Length: " + std::to_string(left) +
                    "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(content.size() - 1) + "/" + std::to_string(content.size()) +
                    "\r\n\r\n");
        if (cut < left) {
            return answer.Send(content.substr(from, cut)).Reset();
        }
        return answer.Send(content.substr(from));
    });
    int runs = 0;
    do {
        Run(server.Url("/big.bin"));
        ++runs;
    } while (session.Outcome.load() != TransferOutcome::kComplete && runs < 200);
    EXPECT_EQ(session.Outcome.load(), TransferOutcome::kComplete);
    EXPECT_GT(runs, 5);
    EXPECT_TRUE(testing::ReadWholeFile(Partial("big.bin")) == content)
        << "after " << runs << " runs";
}

}  // namespace
}  // namespace vrbolan
