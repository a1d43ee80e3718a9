// The HTTP client through proxies played by the scripted loopback server:
// what it sends to them, which way it takes, what it says when they refuse.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "support/closed_port.h"
#include "support/test_server.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::Reply;
using testing::TestRequest;
using testing::TestServer;

// Widens each char to one UTF-16 unit, which is right for ASCII alone; the addresses in the tables
// here are ASCII.
std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

ProxyServer At(const TestServer& server, std::string user = "", std::string password = "") {
    return ProxyServer{"127.0.0.1", server.Port(), std::move(user), std::move(password)};
}

// Decisions from a table by host, counting how often each origin was decided.
struct ProxyTable {
    // Looked up by host without the port, and at() throws for a host that is not listed, so a test
    // has to list each host its client will reach, redirect targets included.
    std::map<std::string, ProxyRoutes> byHost;
    std::mutex mutex;
    std::map<std::string, int> decided;
    // The function may run on a thread other than the test's, hence the lock. It captures this,
    // and as the last member it is destroyed before the map and the mutex it uses.
    ProxyDecisions decisions{[this](const HttpUrl& url) {
        std::lock_guard lock(mutex);
        ++decided[url.Origin()];
        return byHost.at(url.host);
    }};

    HttpClient Client() {
        HttpClientSettings settings = HttpClientSettings::ForTransfer();
        // The client gets a pointer, so the table has to outlive it; the tests declare the table
        // first.
        settings.proxies = &decisions;
        return HttpClient(settings);
    }
};

// Names under .invalid never resolve, so an answer has to come through the proxy. The proxy echoes
// the request target, so the body shows what the client put in the request line.
TEST(ProxyClient, PlainHttpGoesToTheProxyWithTheWholeAddressOverOneConnection) {
    TestServer proxy([](const TestRequest& r) { return Answer().Send(Reply(200, r.target)); });
    ProxyTable table;
    table.byHost["a.invalid"] = {At(proxy, "u", "p")};
    table.byHost["b.invalid"] = {At(proxy, "u", "p")};
    HttpClient client = table.Client();
    EXPECT_EQ(client.GetToMemory(u"http://a.invalid/x?q=1"), "http://a.invalid/x?q=1");
    EXPECT_EQ(client.GetToMemory(u"http://b.invalid:8080/y"), "http://b.invalid:8080/y");
    EXPECT_EQ(client.GetToMemory(u"http://a.invalid/z"), "http://a.invalid/z");

    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Host"), "a.invalid");
    EXPECT_EQ(requests[1].Header("Host"), "b.invalid:8080");
    // Sent without being asked for: the proxy answers 200 each time and there are exactly three
    // requests, so no 407 came first.
    EXPECT_EQ(requests[1].Header("Proxy-Authorization"), "Basic dTpw");
    EXPECT_EQ(proxy.Connections(), 1) << "kept alive to the proxy across servers";
    EXPECT_EQ(table.decided,
              (std::map<std::string, int>{{"http://a.invalid", 1}, {"http://b.invalid:8080", 1}}))
        << "decided once per origin";
}

TEST(ProxyClient, ARedirectIsDecidedAgainForItsOrigin) {
    TestServer direct(
        [](const TestRequest& r) { return Answer().Send(Reply(200, "direct " + r.target)); });
    TestServer proxy([&](const TestRequest&) {
        return Answer().Send(Reply(302, "", "Location: " + direct.Base() + "/file\r\n"));
    });
    ProxyTable table;
    table.byHost["far.invalid"] = {At(proxy)};
    // No routes at all means a direct connection. Without this entry the redirect's host would
    // make at() throw.
    table.byHost["127.0.0.1"] = {};
    HttpClient client = table.Client();
    // The second round repeats both requests but must reuse both decisions, so each server sees 2
    // requests while each origin is decided once.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(client.GetToMemory(u"http://far.invalid/start"), "direct /file");
    }
    EXPECT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(direct.Requests().size(), 2u);
    EXPECT_EQ(table.decided.size(), 2u);
    for (const auto& [origin, count] : table.decided) {
        EXPECT_EQ(count, 1) << origin;
    }
}

TEST(ProxyClient, ADeadProxyIsNamedAndOnlyTheSettingsGoAroundIt) {
    TestServer origin([](const TestRequest&) { return Answer().Send(Reply(200, "origin")); });
    TestServer proxy([](const TestRequest&) { return Answer().Send(Reply(200, "proxy")); });
    const testing::ClosedPort closed;
    const ProxyServer dead{"127.0.0.1", closed.Port(), "", ""};
    // nullptr marks the case that must fail. An empty ProxyRoute is the direct way, so a dead
    // proxy is passed over just where the list itself offers a next entry.
    const std::pair<ProxyRoutes, const char*> cases[] = {
        {{dead}, nullptr},
        {{dead, ProxyRoute{}}, "origin"},
        {{dead, At(proxy)}, "proxy"},
    };
    for (const auto& [routes, expected] : cases) {
        ProxyTable table;
        table.byHost["127.0.0.1"] = routes;
        HttpClient client = table.Client();
        const std::u16string url = origin.Url("/");
        if (expected) {
            EXPECT_EQ(client.GetToMemory(url), expected);
            continue;
        }
        try {
            client.GetToMemory(url);
            ADD_FAILURE() << "a dead proxy gave an answer";
        } catch (const NetworkError& e) {
            EXPECT_NE(std::string(e.what()).find("Proxy server " + dead.Name() + " není dostupný"),
                      std::string::npos)
                << e.what();
        }
        // All cases share the origin server, so the failing case has to stay first: the next one
        // connects to the origin directly.
        EXPECT_EQ(origin.Connections(), 0) << "nothing went around the proxy";
    }
}

TEST(ProxyClient, RefusalsOfTheProxyNameIt) {
    struct Case {
        const char* url;
        std::string answer;
        std::string user;
        const char* text;  // part of the error's text
        int status;        // 0: not a ProtocolError
    };
    // For http the refusal answers the request itself; for https it answers CONNECT, so a 403 or
    // 502 names the target with its port, 443 where the address gives none. In the last two rows
    // the tunnel fails without a refusing status: bytes follow the head too early, or the head is
    // cut off.
    const Case cases[] = {
        {"http://a.invalid/", Reply(407, ""), "", "požaduje přihlášení (HTTP 407)", 407},
        {"http://a.invalid/", Reply(407, ""), "u", "nepřijal jméno a heslo (HTTP 407)", 407},
        {"https://a.invalid/", Reply(407, ""), "", "požaduje přihlášení (HTTP 407)", 407},
        {"https://a.invalid:8443/", Reply(403, "no"), "",
         "odmítl spojení s a.invalid:8443 (HTTP 403)", 403},
        {"https://a.invalid/", Reply(502, ""), "", "odmítl spojení s a.invalid:443 (HTTP 502)",
         502},
        {"https://a.invalid/", "HTTP/1.1 200 OK\r\n\r\nearly", "", "nečekaná data", 0},
        {"https://a.invalid/", "HTTP/1.1 200", "", "neotevřel tunel k a.invalid:443", 0},
    };
    for (const auto& c : cases) {
        TestServer proxy([&](const TestRequest&) { return Answer().Send(c.answer).Close(); });
        ProxyTable table;
        // The password is set in all rows, but just the row with a user expects the text about a
        // rejected name and password.
        table.byHost["a.invalid"] = {At(proxy, c.user, "p")};
        HttpClient client = table.Client();
        const std::string name = "Proxy server " + At(proxy).Name() + " ";
        try {
            client.GetToMemory(U16(c.url));
            ADD_FAILURE() << c.url << " went through";
        } catch (const ProtocolError& e) {
            EXPECT_EQ(e.Status(), c.status) << c.url;
            EXPECT_NE(std::string(e.what()).find(name + c.text), std::string::npos) << e.what();
        } catch (const NetworkError& e) {
            EXPECT_EQ(c.status, 0) << c.url << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        const auto requests = proxy.Requests();
        // One request means that a refusal is not tried again.
        ASSERT_EQ(requests.size(), 1u) << c.url;
        if (std::string_view(c.url).substr(0, 5) == "https") {
            EXPECT_EQ(requests[0].method, "CONNECT");
            EXPECT_EQ(requests[0].Header("Host"), requests[0].target);
        }
    }
}

// The function signals entered and then blocks until release, which is set after GetToMemory has
// ended. The call therefore has to end by the stop while the decision is still running.
TEST(ProxyClient, AStopEndsTheWaitForADecision) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ProxyDecisions slow([&, released](const HttpUrl&) {
        entered.set_value();
        released.wait();
        return ProxyRoutes{};
    });
    HttpClientSettings settings;
    settings.proxies = &slow;
    HttpClient client(settings);
    std::thread stopper([&] {
        entered.get_future().wait();
        client.Abort();
    });
    try {
        client.GetToMemory(u"http://a.invalid/");
        ADD_FAILURE() << "no stop";
    } catch (const NetworkError& e) {
        EXPECT_STREQ(e.what(), "Spojení bylo přerušeno.") << "the stop, not the decision's time";
    }
    stopper.join();
    // Lets the blocked function finish before slow and the promises go out of scope.
    release.set_value();
}

// An automatic configuration that takes longer than a connection may counts
// as a failed one: the quick decision (the fixed proxy, or none) stands for
// that origin, and the slow one, coming later, changes nothing.
TEST(ProxyClient, ASlowDecisionFallsBackToTheQuickOne) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    testing::TestServer origin([](const testing::TestRequest&) {
        return testing::Answer().Send(testing::Reply(200, "direct"));
    });
    ProxyDecisions decisions(
        [released](const HttpUrl&) {
            released.wait();
            // The late answer names a port where the origin does not listen, so a request that
            // used it could not return "direct".
            return ProxyRoutes{ProxyServer{"127.0.0.1", 1, "", ""}};
        },
        [](const HttpUrl&) { return ProxyRoutes{}; });
    HttpClientSettings settings;
    settings.proxies = &decisions;
    // The slow function blocks until release is set, after the first answer, so this limit is what
    // ends the wait for it.
    settings.connectTimeout = std::chrono::milliseconds(200);
    HttpClient client(settings);
    EXPECT_EQ(client.GetToMemory(origin.Url("/")), "direct");
    release.set_value();
    EXPECT_EQ(client.GetToMemory(origin.Url("/")), "direct") << "decided once for the run";
}

}  // namespace
}  // namespace vrbolan
