// The user's proxy settings as the system's settings dialog stores them,
// decided through WinHTTP: a fixed proxy, one per scheme, the bypass list,
// a proxy turned off, an automatic configuration script.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/system_proxies.h"
#include "support/proxy_routes_text.h"
#include "support/test_server.h"

namespace vrbolan {
namespace {

using testing::Describe;

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettingsValue[] = L"DefaultConnectionSettings";

enum Flags : std::uint32_t { kDirect = 1, kProxy = 2, kScript = 4, kDetect = 8 };

// The dialog's binary record: version, counter, flags, then the proxy, the
// bypass list and the script address, each as a length and its bytes.
std::vector<BYTE> Record(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
                         const std::string& script) {
    std::vector<BYTE> record;
    const auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            record.push_back(static_cast<BYTE>(value >> (8 * i)));
        }
    };
    put(0x46);
    put(1);
    put(flags);
    for (const std::string* text : {&proxy, &bypass, &script}) {
        put(static_cast<std::uint32_t>(text->size()));
        record.insert(record.end(), text->begin(), text->end());
    }
    record.resize(record.size() + 32);
    return record;
}

// Sets the user's settings for one test and takes them away afterwards.
class UserProxySettings : public ::testing::Test {
  protected:
    ~UserProxySettings() override {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kConnections, kSettingsValue);
    }

    void Store(std::uint32_t flags, const std::string& proxy, const std::string& bypass = "",
               const std::string& script = "") {
        const std::vector<BYTE> record = Record(flags, proxy, bypass, script);
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kConnections, kSettingsValue, REG_BINARY,
                                  record.data(), static_cast<DWORD>(record.size())),
                  ERROR_SUCCESS);
    }

    static std::string For(const char* url) {
        return Describe(SystemProxiesFor(ParseHttpUrl(url)));
    }
};

TEST_F(UserProxySettings, FixedProxyWithItsBypassList) {
    Store(kProxy, "127.0.0.1:3128", "<local>;*.firma.cz");
    EXPECT_EQ(For("http://www.example.com/a"), "127.0.0.1:3128");
    EXPECT_EQ(For("https://www.example.com/b"), "127.0.0.1:3128");
    EXPECT_EQ(For("http://intranet/"), "DIRECT");
    EXPECT_EQ(For("https://www.firma.cz/"), "DIRECT");
}

TEST_F(UserProxySettings, OneProxyPerScheme) {
    Store(kProxy, "http=127.0.0.1:1111;https=127.0.0.1:2222");
    EXPECT_EQ(For("http://www.example.com/"), "127.0.0.1:1111");
    EXPECT_EQ(For("https://www.example.com/"), "127.0.0.1:2222");
}

TEST_F(UserProxySettings, AProxyTurnedOffIsNotUsed) {
    Store(kDirect, "127.0.0.1:3128", "<local>");  // the dialog keeps the text
    EXPECT_EQ(For("http://www.example.com/"), "DIRECT");
}

TEST_F(UserProxySettings, NoSettingsAtAllAreDirect) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kConnections, kSettingsValue);
    EXPECT_EQ(For("http://www.example.com/"), "DIRECT");
}

TEST_F(UserProxySettings, AnAutomaticConfigurationScriptDecidesPerAddress) {
    testing::TestServer scripts([](const testing::TestRequest& request) {
        if (request.target != "/proxy.pac") {
            return testing::Answer().Send(testing::Reply(404, ""));
        }
        return testing::Answer().Send(testing::Reply(
            200,
            "function FindProxyForURL(url, host) {\n"
            "  if (shExpMatch(host, '*.firma.cz')) return 'DIRECT';\n"
            "  if (url.substring(0, 6) == 'https:') return 'PROXY 127.0.0.1:4444; DIRECT';\n"
            "  return 'PROXY 127.0.0.1:3128; PROXY 127.0.0.1:3129; DIRECT';\n"
            "}\n",
            "Content-Type: application/x-ns-proxy-autoconfig\r\n"));
    });
    Store(kScript, "", "", scripts.Base() + "/proxy.pac");
    // The script's first choice comes first; Wine hands out no more than that.
    EXPECT_EQ(For("http://www.example.com/").substr(0, 14), "127.0.0.1:3128");
    EXPECT_EQ(For("https://www.example.com/").substr(0, 14), "127.0.0.1:4444");
    EXPECT_EQ(For("http://www.firma.cz/"), "DIRECT");

    // A script that cannot be fetched leaves the fixed proxy.
    Store(kScript | kProxy, "127.0.0.1:3130", "", scripts.Base() + "/missing.pac");
    EXPECT_EQ(For("http://www.example.com/"), "127.0.0.1:3130");
}

}  // namespace
}  // namespace vrbolan
