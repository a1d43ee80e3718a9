// The HTTP client against the scripted loopback server.
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/errors.h"
#include "support/closed_port.h"
#include "support/test_server.h"
#include "support/test_socket.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::Reply;
using testing::TestRequest;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

struct StringSink : OutputStream {
    void Write(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

Answer Send(std::string bytes) {
    return Answer().Send(std::move(bytes));
}

TEST(HttpClient, TransferClientSendsItsHeadersAndRange) {
    TestServer server([](const TestRequest&) { return Send(Reply(206, "abcdef")); });
    HttpClient client(HttpClientSettings::ForTransfer());
    HttpRequest ranged = HttpRequest::To(server.Url("/dl/file.exe"));
    ranged.first = 1000;
    StringSink sink;
    sink.text = "old";
    client.Get(ranged, sink);
    EXPECT_EQ(sink.text, "oldabcdef") << "the body is appended";
    EXPECT_EQ(client.ResponseCode(), 206);

    const TestRequest request = server.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/dl/file.exe");
    EXPECT_EQ(request.Header("User-Agent"), "Vrbolan akcelerator");
    EXPECT_EQ(request.Header("Accept"), "text/html, */*");
    EXPECT_EQ(request.Header("Content-Type"), "text/html");
    EXPECT_EQ(request.Header("Range"), "bytes=1000-");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
}

// A request's range and validators go with it alone: the next request of
// the same client asks for exactly what it says.
TEST(HttpClient, ARequestsRangeAndValidatorsStayWithIt) {
    TestServer server([](const TestRequest&) { return Send(Reply(206, "x")); });
    HttpClient client(HttpClientSettings::ForTransfer());
    HttpRequest ranged = HttpRequest::To(server.Url("/a"));
    ranged.first = 100;
    ranged.last = 199;
    ranged.ifRange = "\"v1\"";
    client.GetToMemory(ranged);
    HttpRequest unranged = ranged;
    unranged.first.reset();  // a validator without a range is not sent
    client.GetToMemory(unranged);
    client.GetToMemory(server.Url("/a"));
    const auto requests = server.Requests();
    EXPECT_EQ(requests.at(0).Header("Range"), "bytes=100-199");
    EXPECT_EQ(requests.at(0).Header("If-Range"), "\"v1\"");
    for (const int i : {1, 2}) {
        EXPECT_FALSE(requests.at(i).Header("Range")) << i;
        EXPECT_FALSE(requests.at(i).Header("If-Range")) << i;
        EXPECT_FALSE(requests.at(i).Header("Accept-Encoding")) << i;
    }
}

TEST(HttpClient, DefaultClientSendsItsOwnNameAndNoRange) {
    TestServer server([](const TestRequest&) { return Send(Reply(200, "x")); });
    HttpClient client;
    EXPECT_EQ(client.GetToMemory(server.Url("/a")), "x");
    const TestRequest request = server.Requests().at(0);
    EXPECT_EQ(request.Header("User-Agent"), "Vrbolan-HTTP/1.0");
    EXPECT_FALSE(request.Header("Range"));
    EXPECT_FALSE(request.Header("Content-Type"));
}

TEST(HttpClient, ReadsEveryBodyFraming) {
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Trailer: 1\r\n\r\n";
    const std::pair<Answer, const char*> cases[] = {
        {Send(Reply(200, "length")), "length"},
        {Send(chunked), "Wikipedia"},
        {Send("HTTP/1.0 200 OK\r\n\r\nuntil close").Close(), "until close"},
        {Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\n" +
              Reply(200, "after interim")),
         "after interim"},
        {Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc"), "abc"},
        {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n")
             .Wait(20)
             .Send("he")
             .Wait(20)
             .Send("llo"),
         "hello"},
    };
    for (const auto& [answer, body] : cases) {
        TestServer server([&answer](const TestRequest&) { return answer; });
        HttpClient client;
        EXPECT_EQ(client.GetToMemory(server.Url("/")), body);
    }
}

TEST(HttpClient, WorkEventsCountTheBodyOfThisRequest) {
    const std::string body(1 << 20, 'z');
    TestServer server([&](const TestRequest&) { return Send(Reply(206, body)); });
    HttpClient client(HttpClientSettings::ForTransfer());
    int begins = 0;
    std::vector<std::int64_t> counts;
    client.onWorkBegin = [&] { ++begins; };
    client.onWork = [&](std::int64_t count) { counts.push_back(count); };
    StringSink sink;
    client.Get(server.Url("/big"), sink);
    EXPECT_EQ(begins, 1);
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(sink.text, body);
}

TEST(HttpClient, HeadGivesTheLengthAndReadsNoBody) {
    TestServer server([](const TestRequest& r) {
        if (r.target == "/none") {
            return Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        }
        return Send("HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n");
    });
    HttpClient client;
    EXPECT_EQ(client.Head(server.Url("/big")), 5000000000);
    EXPECT_EQ(client.Head(server.Url("/none")), -1);
    EXPECT_EQ(server.Requests().at(0).method, "HEAD");
    EXPECT_EQ(server.Connections(), 1) << "both requests on one kept-alive connection";
}

TEST(HttpClient, KeepsConnectionsAliveOnlyWhenAllowed) {
    const std::pair<std::string, int> cases[] = {
        {Reply(200, "a"), 1},
        {Reply(200, "a", "Connection: close\r\n"), 3},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na", 3},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\na", 1},
    };
    for (const auto& [reply, connections] : cases) {
        TestServer server([&](const TestRequest&) { return Send(reply); });
        HttpClient client;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(client.GetToMemory(server.Url("/")), "a");
        }
        EXPECT_EQ(server.Connections(), connections) << reply;
    }
}

TEST(HttpClient, RetriesOnceWhenAKeptConnectionWasClosed) {
    TestServer server([](const TestRequest&) { return Send(Reply(200, "ok")).Close(); });
    HttpClient client;
    // The server closes after each answer although it announced keep-alive.
    EXPECT_EQ(client.GetToMemory(server.Url("/")), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(client.GetToMemory(server.Url("/")), "ok");
    EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpClient, TransferClientFollowsRedirects) {
    TestServer target([](const TestRequest& r) { return Send(Reply(200, "at " + r.target)); });
    TestServer server([&](const TestRequest& r) {
        if (r.target == "/301")
            return Send(Reply(301, "", "Location: /dir/302\r\n"));
        if (r.target == "/dir/302")
            return Send(Reply(302, "", "Location: 303\r\n"));
        if (r.target == "/dir/303")
            return Send(Reply(303, "", "Location: ../307?q=1\r\n"));
        if (r.target == "/307?q=1")
            return Send(Reply(307, "",
                              "Location: //127.0.0.1:" + std::to_string(target.Port()) + "/x\r\n"));
        return Send(Reply(404, ""));
    });
    HttpClient client(HttpClientSettings::ForTransfer());
    StringSink sink;
    client.Get(server.Url("/301"), sink);
    EXPECT_EQ(sink.text, "at /x");
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(HttpClient, RedirectLoopEndsAtTheLimit) {
    TestServer server(
        [](const TestRequest&) { return Send(Reply(302, "", "Location: /again\r\n")); });
    HttpClient client(HttpClientSettings::ForTransfer());
    try {
        client.GetToMemory(server.Url("/loop"));
        FAIL() << "a redirect loop must fail";
    } catch (const ProtocolError& e) {
        EXPECT_EQ(e.Status(), 302);
    }
    EXPECT_EQ(server.Requests().size(), 16u) << "the first request and 15 redirects";
}

TEST(HttpClient, DefaultClientTreatsARedirectAsAnError) {
    TestServer server([](const TestRequest&) { return Send(Reply(301, "", "Location: /x\r\n")); });
    HttpClient client;
    EXPECT_THROW(client.GetToMemory(server.Url("/")), ProtocolError);
    EXPECT_EQ(client.ResponseCode(), 301);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpClient, RedirectToAnotherSchemeIsRefused) {
    TestServer server(
        [](const TestRequest&) { return Send(Reply(302, "", "Location: ftp://h/x\r\n")); });
    HttpClient client(HttpClientSettings::ForTransfer());
    EXPECT_THROW(client.GetToMemory(server.Url("/")), UrlError);
}

TEST(HttpClient, TransferClientKeepsCookiesTheDefaultClientDoesNot) {
    TestServer server([](const TestRequest& r) {
        if (r.target == "/login")
            return Send(Reply(200, "", "Set-Cookie: session=42; Path=/\r\n"));
        return Send(Reply(200, r.Header("Cookie").value_or("none")));
    });
    HttpClient transfer(HttpClientSettings::ForTransfer());
    transfer.GetToMemory(server.Url("/login"));
    EXPECT_EQ(transfer.GetToMemory(server.Url("/file")), "session=42");
    HttpClient plain;
    plain.GetToMemory(server.Url("/login"));
    EXPECT_EQ(plain.GetToMemory(server.Url("/file")), "none");
}

TEST(HttpClient, ErrorStatusesCarryTheirCode) {
    TestServer server([](const TestRequest& r) {
        return Send(Reply(r.target == "/404" ? 404 : 416, "error page", "Content-Length: 10\r\n"));
    });
    HttpClient client;
    for (const int status : {404, 416}) {
        StringSink sink;
        try {
            client.Get(server.Url("/" + std::to_string(status)), sink);
            FAIL();
        } catch (const ProtocolError& e) {
            EXPECT_EQ(e.Status(), status);
        }
        EXPECT_EQ(client.ResponseCode(), status);
        EXPECT_EQ(sink.text, "") << "an error page never reaches the stream";
    }
}

TEST(HttpClient, HostileResponsesFailCleanly) {
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
        "garbage\r\n\r\n",
        "",
    };
    for (const auto& reply : cases) {
        TestServer server([&](const TestRequest&) { return Send(reply).Close(); });
        HttpClient client;
        EXPECT_THROW(client.GetToMemory(server.Url("/")), NetworkError) << reply;
    }
}

// Interim answers may precede the real one, but not without end: a server
// that sends "100 Continue" forever would hold the request forever.
TEST(HttpClient, InterimAnswersAreBoundedInNumberAndBytes) {
    const auto interims = [](int count, std::size_t padding) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "HTTP/1.1 103 Hints\r\nLink: " + std::string(padding, 'x') + "\r\n\r\n";
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string answer;
        bool fails;
    };
    const Case cases[] = {
        {"as many as allowed", interims(HttpClient::kMaxInterim, 10) + Reply(200, "ok"), false},
        {"one more", interims(HttpClient::kMaxInterim + 1, 10) + Reply(200, "ok"), true},
        {"few but long together", interims(3, 30000) + Reply(200, "ok"), true},
        // Far more than allowed, yet few enough bytes that the server's send
        // never blocks (a blocked send outlives the test under Wine).
        {"without end", interims(1000, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server([&](const TestRequest&) { return Send(c.answer).Wait(60000); });
        HttpClient client;
        if (c.fails) {
            EXPECT_THROW(client.Head(server.Url("/")), BadResponseError);
        } else {
            EXPECT_EQ(client.Head(server.Url("/")), 2);
        }
    }
}

TEST(HttpClient, BusyAnswersCarryTheWaitTheyAskFor) {
    TestServer server([](const TestRequest& r) {
        return Send(Reply(503, "", r.target == "/wait" ? "Retry-After: 12\r\n" : ""));
    });
    HttpClient client;
    for (const auto& [target, wait] : {std::pair<std::string, std::optional<std::chrono::seconds>>{
                                           "/wait", std::chrono::seconds(12)},
                                       {"/plain", std::nullopt}}) {
        try {
            client.GetToMemory(server.Url(target));
            FAIL();
        } catch (const ProtocolError& e) {
            EXPECT_EQ(e.Status(), 503);
            EXPECT_EQ(e.RetryAfter(), wait) << target;
        }
    }
}

// A work event that ends the request leaves the rest of the body unread:
// the connection must not carry the next request.
TEST(HttpClient, AnErrorInAWorkEventEndsTheConnection) {
    TestServer server([](const TestRequest&) { return Send(Reply(206, "0123456789")); });
    HttpClient client(HttpClientSettings::ForTransfer());
    StringSink sink;
    client.onWorkBegin = [] { throw NetworkError("not this body"); };
    EXPECT_THROW(client.Get(server.Url("/"), sink), NetworkError);
    client.onWorkBegin = nullptr;
    client.Get(server.Url("/"), sink);
    EXPECT_EQ(sink.text, "0123456789");
    EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpClient, ACutBodyLeavesExactlyTheBytesReceived) {
    TestServer server([](const TestRequest&) {
        return Send("HTTP/1.1 206 OK\r\nContent-Length: 100\r\n\r\n0123456789").Wait(30).Reset();
    });
    HttpClient client(HttpClientSettings::ForTransfer());
    StringSink sink;
    EXPECT_THROW(client.Get(server.Url("/"), sink), NetworkError);
    EXPECT_EQ(sink.text, "0123456789");
}

TEST(HttpClient, DisconnectFromAWorkEventEndsTheRequest) {
    TestServer server([](const TestRequest&) {
        return Send("HTTP/1.1 206 OK\r\nContent-Length: 1000000\r\n\r\nfirst")
            .Wait(100)
            .Send(std::string(999995, 'x'));
    });
    HttpClient client(HttpClientSettings::ForTransfer());
    client.onWork = [&](std::int64_t) {
        if (client.Connected()) {
            client.Disconnect();
        }
    };
    StringSink sink;
    EXPECT_THROW(client.Get(server.Url("/"), sink), NetworkError);
    EXPECT_EQ(sink.text, "first");
    EXPECT_FALSE(client.Connected());
}

TEST(HttpClient, AbortFromAnotherThreadEndsAStalledRequestAtOnce) {
    TestServer server([](const TestRequest& r) {
        if (r.target == "/ok") {
            return Send(Reply(206, "fine"));
        }
        return Send("HTTP/1.1 206 OK\r\nContent-Length: 100\r\n\r\nab").Wait(60000);
    });
    HttpClient client(HttpClientSettings::ForTransfer());
    StringSink sink;
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.Abort();
    });
    const auto start = Clock::now();
    EXPECT_THROW(client.Get(server.Url("/"), sink), NetworkError);
    aborter.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(sink.text, "ab");
    EXPECT_THROW(client.Get(server.Url("/"), sink), NetworkError) << "aborted until reset";
    client.ResetAbort();
    client.Get(server.Url("/ok"), sink);
    EXPECT_EQ(sink.text, "abfine");
}

TEST(HttpClient, SilenceEndsWithATimeOut) {
    TestServer server([](const TestRequest&) { return Answer().Wait(60000); });
    HttpClientSettings settings;
    settings.readTimeout = std::chrono::milliseconds(200);
    HttpClient client(settings);
    const auto start = Clock::now();
    EXPECT_THROW(client.GetToMemory(server.Url("/")), NetworkError);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// A server that sends a byte now and then, each well within the longest
// silence, is still held to the request's time limit; without a limit this
// head would arrive whole.
TEST(HttpClient, ADribbledHeadEndsAtTheTimeLimit) {
    TestServer server([](const TestRequest&) {
        Answer answer;
        for (const char c : Reply(200, "x")) {
            answer.Send(std::string(1, c)).Wait(100);
        }
        return answer;
    });
    HttpClientSettings settings;
    settings.limit = {std::chrono::milliseconds(1000), false};
    HttpClient client(settings);
    try {
        client.GetToMemory(server.Url("/"));
        ADD_FAILURE() << "the head was not cut off";
    } catch (const NetworkError& error) {
        EXPECT_STREQ(error.what(), "Server příliš dlouho neodpovídá.");
    }
}

// Renewed by the body, the limit lets a slow body go on as long as it
// brings new bytes, and ends it once it brings none for that long (the
// server would keep the connection open much longer).
TEST(HttpClient, ALimitRenewedByTheBodyEndsOnlyWhenTheBodyStalls) {
    constexpr int kPieces = 60;
    TestServer server([](const TestRequest&) {
        Answer answer;
        answer.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        for (int i = 0; i < kPieces; ++i) {
            answer.Wait(50).Send("x");
        }
        return answer.Wait(60000);
    });
    HttpClientSettings settings;
    settings.limit = {std::chrono::milliseconds(2000), true};
    HttpClient client(settings);
    StringSink sink;
    try {
        client.Get(server.Url("/"), sink);
        ADD_FAILURE() << "the stalled body did not end";
    } catch (const NetworkError& error) {
        EXPECT_STREQ(error.what(), "Server příliš dlouho neodpovídá.");
    }
    EXPECT_EQ(sink.text, std::string(kPieces, 'x')) << "every piece came, longer than the limit";
}

TEST(HttpClient, RefusedConnectionIsANetworkError) {
    const testing::ClosedPort closed;
    HttpClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
    EXPECT_THROW(client.GetToMemory(std::u16string(url.begin(), url.end())), NetworkError);
    EXPECT_EQ(client.ResponseCode(), -1);
}

// A connect that nothing answers (the listener's accept queue is full, so
// the system drops it) ends at the connect's time-out, saying so; a stop
// ends it as a stop, not as that time-out.
TEST(HttpClient, ASilentConnectEndsAtItsTimeOutOrAtAStop) {
    std::uint16_t port = 0;
    const testing::net::Handle listener = testing::net::Listen(port, 0);
    const testing::net::Handle filler = testing::net::Connect(port);  // never accepted
    ASSERT_NE(filler, testing::net::kInvalid);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    HttpClientSettings settings;
    settings.connectTimeout = std::chrono::milliseconds(500);
    try {
        HttpClient(settings).GetToMemory(std::u16string(url.begin(), url.end()));
        ADD_FAILURE() << "nothing answers the connect";
    } catch (const NetworkError& error) {
        EXPECT_EQ(error.Failure(), NetworkFailure::kNoAnswer);
        EXPECT_STREQ(error.what(), "Server 127.0.0.1 neodpovídá (vypršel čas pro spojení).");
    }
    settings.connectTimeout = std::chrono::minutes(2);
    HttpClient client(settings);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client.Abort();
    });
    try {
        client.GetToMemory(std::u16string(url.begin(), url.end()));
        ADD_FAILURE() << "nothing answers the connect";
    } catch (const NetworkError& error) {
        EXPECT_STREQ(error.what(), "Spojení bylo přerušeno.");
    }
    stopper.join();
    testing::net::Close(filler);
    testing::net::Close(listener);
}

TEST(HttpClient, RefusesInjectedUrlsWithoutSending) {
    TestServer server([](const TestRequest&) { return Send(Reply(200, "")); });
    HttpClient client;
    const std::string base = server.Base();
    for (const char* suffix : {"/a\r\nX-Evil: 1", "/a b", "/a\tb"}) {
        const std::string url = base + suffix;
        EXPECT_THROW(client.GetToMemory(std::u16string(url.begin(), url.end())), UrlError);
    }
    EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
}  // namespace vrbolan
