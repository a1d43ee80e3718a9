// The proxy settings read as text: the proxy variables as curl reads them,
// and the Windows settings as WinHTTP hands them out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/http/proxy_environment.h"
#include "platform/http/proxy_server.h"
#include "platform/http/windows_proxy_lists.h"
#include "support/proxy_routes_text.h"

namespace vrbolan {
namespace {

using testing::Describe;

std::string Describe(const std::optional<ProxyServer>& proxy) {
    return proxy ? proxy->Name() : "DIRECT";
}

TEST(ProxyEnvironment, ChoosesTheVariableForTheScheme) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* url;
        Env env;
        const char* expected;  // or "UrlError"
    };
    const Case cases[] = {
        {"http://a.cz/", {}, "DIRECT"},
        {"http://a.cz/", {{"http_proxy", "p:3128"}}, "p:3128"},
        {"http://a.cz/", {{"http_proxy", "http://p"}}, "p:1080"},
        {"http://a.cz/", {{"HTTP_PROXY", "p:3128"}}, "DIRECT"},
        {"http://a.cz/", {{"https_proxy", "p:3128"}}, "DIRECT"},
        {"https://a.cz/", {{"https_proxy", "s:1"}, {"HTTPS_PROXY", "S:2"}}, "s:1"},
        {"https://a.cz/", {{"HTTPS_PROXY", "S:2"}, {"http_proxy", "p:3"}}, "s:2"},
        {"https://a.cz/", {{"all_proxy", "all:4"}}, "all:4"},
        {"http://a.cz/", {{"ALL_PROXY", "all:5"}, {"http_proxy", "p:3"}}, "p:3"},
        {"http://a.cz/", {{"http_proxy", "http://[::1]:8080/"}}, "[::1]:8080"},
        {"http://a.cz/", {{"http_proxy", "p:3"}, {"no_proxy", "a.cz"}}, "DIRECT"},
        {"http://a.cz/",
         {{"http_proxy", "p:3"}, {"no_proxy", "b.cz"}, {"NO_PROXY", "a.cz"}},
         "p:3"},
        {"http://a.cz/", {{"http_proxy", "p:3"}, {"NO_PROXY", "*"}}, "DIRECT"},
        {"http://a.cz/", {{"http_proxy", "socks5://p:3"}}, "UrlError"},
        {"https://a.cz/", {{"https_proxy", "https://p:3"}}, "UrlError"},
        {"http://a.cz/", {{"http_proxy", "p:99999"}}, "UrlError"},
    };
    for (const auto& c : cases) {
        const auto variable = [&](const char* name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::string() : found->second;
        };
        std::string got;
        try {
            got = Describe(ProxiesFromEnvironment(ParseHttpUrl(c.url), variable));
        } catch (const UrlError& e) {
            got = "UrlError";
            EXPECT_NE(std::string(e.what()).find("_proxy"), std::string::npos) << e.what();
        }
        EXPECT_EQ(got, c.expected) << c.url << " " << ::testing::PrintToString(c.env);
    }
}

TEST(ProxyEnvironment, NoProxyListNamesHostsDomainsAndNetworks) {
    struct Case {
        const char* host;
        const char* list;
        bool bypassed;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"www.example.com", ".example.com", true},
        {"example.com", ".example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"EXAMPLE.com.", "other.org, example.COM.", true},
        {"example.com", "a.org b.org\texample.com", true},
        {"anything", " * ", true},
        {"anything", "*.anything", false},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {"10.1.2.3", "0.0.0.0/0", true},
        {"10.1.2.3", "10.1.2.3/33", false},
        {"10.1.2.3", ".2.3", false},
        {"::1", "::1", true},
        {"::1", "[::1]", true},
        {"::1", "localhost", false},
        {"localhost", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InNoProxyList(c.host, c.list), c.bypassed) << c.host << " in '" << c.list << "'";
    }
}

TEST(ProxyAddress, TakesThePercentDecodedLoginForBasicAuthorization) {
    const ProxyServer proxy = ParseProxyAddress("http://tester:wr%6Fng@Proxy.Lan:8080", 1080, "x");
    EXPECT_EQ(proxy.Name(), "proxy.lan:8080");
    EXPECT_EQ(proxy.user, "tester");
    EXPECT_EQ(proxy.password, "wrong");
    // As curl sends it for the same login.
    EXPECT_EQ(proxy.Authorization(), "Basic dGVzdGVyOndyb25n");
    EXPECT_EQ(ParseProxyAddress("a:b:c@p", 1080, "x").Authorization(), "Basic YTpiOmM=");
    EXPECT_EQ(ParseProxyAddress("p", 1080, "x").Authorization(), "");
    for (const char* bad : {"u:%4@p:1", "ftp://p:1", "p:0", "[::1:80", ""}) {
        EXPECT_THROW(ParseProxyAddress(bad, 1080, "x"), UrlError) << bad;
    }
    try {
        ParseProxyAddress("socks5://u:secret@p:1", 1080, "https_proxy");
        FAIL();
    } catch (const UrlError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos)
            << "a text the user may see keeps the password: " << e.what();
    }
}

TEST(WindowsProxySettings, FixedProxyPerScheme) {
    struct Case {
        const char* setting;
        bool secure;
        const char* expected;
    };
    const Case cases[] = {
        {"proxy:8080", false, "proxy:8080"},
        {"proxy:8080", true, "proxy:8080"},
        {"proxy", false, "proxy:80"},
        {"http://proxy:3128", true, "proxy:3128"},
        {"http=h:1;https=s:2;ftp=f:3", false, "h:1"},
        {"http=h:1;https=s:2;ftp=f:3", true, "s:2"},
        {"http=h:1", true, "DIRECT"},
        {"HTTPS=s:2 socks=k:4", true, "s:2"},
        {"", false, "DIRECT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(FixedProxyFor(c.setting, c.secure)), c.expected)
            << c.setting << (c.secure ? " https" : " http");
    }
    // Only a proxy the program cannot use: never gone around in silence.
    EXPECT_THROW(FixedProxyFor("socks=k:1080", false), UrlError);
}

TEST(WindowsProxySettings, AutomaticAnswerInItsOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"p1:8080", "p1:8080"},
        {"p1:8080;p2:80", "p1:8080 p2:80"},
        {"PROXY p1:8080; PROXY p2; DIRECT", "p1:8080 p2:80 DIRECT"},
        {"SOCKS5 s:1080; p:3128", "p:3128"},
        {"DIRECT", "DIRECT"},
        {"", "DIRECT"},
    };
    for (const auto& [answer, expected] : cases) {
        EXPECT_EQ(Describe(RoutesOfAnswer(answer)), expected) << answer;
    }
    EXPECT_THROW(RoutesOfAnswer("SOCKS s:1080; HTTPS h:443"), UrlError);
}

TEST(WindowsProxySettings, BypassList) {
    struct Case {
        const char* url;
        const char* list;
        bool bypassed;
    };
    const Case cases[] = {
        {"http://intranet/", "<local>", true},
        {"http://intranet.lan/", "<local>", false},
        {"http://[::1]/", "<local>", false},
        {"http://www.firma.cz/", "*.firma.cz", true},
        {"http://firma.cz/", "*.firma.cz", false},
        {"http://firma.cz/", "FIRMA.cz", true},
        {"http://www.firma.cz/", "firma.cz", false},
        {"http://10.0.0.7/", "192.168.*;10.*", true},
        {"http://a.cz:8080/", "a.cz:8080", true},
        {"http://a.cz/", "a.cz:8080", false},
        {"https://a.cz/", "http://a.cz", false},
        {"http://a.cz/", "http://a.cz", true},
        {"http://[::1]:81/", "[::1]:81", true},
        {"http://a.cz/", "b.cz; a.cz", true},
        {"http://a.cz/", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InBypassList(ParseHttpUrl(c.url), c.list), c.bypassed)
            << c.url << " in '" << c.list << "'";
    }
}

}  // namespace
}  // namespace vrbolan
