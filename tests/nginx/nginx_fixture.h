#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/os/file_stream.h"
#include "support/scratch_dir.h"

namespace vrbolan::testing {

// nginx as started by nginx-env.sh: plain http on its port, the TLS servers
// of nginx.conf.in on the seven ports after it.
class Nginx : public ::testing::Test {
  protected:
    // The TLS servers, by their offset from the http port.
    enum Server {
        kHttp = 0,
        kGood,
        kStranger,
        kStrangerChain,
        kWrongName,
        kExpired,
        kOldTls,
        kClientOnly
    };

    void SetUp() override {
        const char* home = std::getenv("VRBOLAN_NGINX_HOME");
        ASSERT_NE(home, nullptr) << "run through ctest, which starts nginx";
        home_ = home;
        std::ifstream portFile(home_ / "port");
        ASSERT_TRUE(portFile >> port_) << "nginx is not up";
    }

    std::u16string Url(const std::string& path, Server server = kHttp,
                       const std::string& host = "") const {
        const std::string url =
            std::string(server == kHttp ? "http://" : "https://") +
            (host.empty() ? server == kHttp ? "127.0.0.1" : "localhost" : host) + ":" +
            std::to_string(port_ + server) + path;
        return std::u16string(url.begin(), url.end());
    }

    // The first 3,000,001 bytes of 10m.bin, as an earlier attempt would have
    // left them, completed from `url` with a range request, byte for byte.
    void ExpectResumed(const std::u16string& url) const {
        const std::string original = ReadWholeFile(home_ / "www" / "10m.bin");
        ASSERT_EQ(original.size(), 10u * 1024 * 1024);
        ScratchDir dir;
        const std::u16string path = dir.Text() + u"/10m.bin";
        std::ofstream(std::filesystem::path(path), std::ios::binary) << original.substr(0, 3000001);
        FileStream file(path, FileStream::Mode::kOpenExisting);
        file.SeekToEnd();
        HttpClient client(HttpClientSettings::ForTransfer());
        HttpRequest request = HttpRequest::To(url);
        request.first = file.Position();
        client.Get(request, file);
        EXPECT_EQ(client.ResponseCode(), 206);
        EXPECT_EQ(ReadWholeFile(std::filesystem::path(path)), original);
    }

    // Three requests to `url` (whose path is `uri`, on `server`) go over one
    // connection. No other test may ask for `uri` on that server.
    void ExpectOneConnection(const std::u16string& url, const std::string& uri,
                             Server server) const {
        HttpClient client;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(client.GetToMemory(url), "hello from nginx\n");
        }
        // access.log: method uri range status connection requests-on-connection
        // port, then times this check does not need. nginx writes a line after
        // it has answered, so the last may lag a little.
        const auto readLog = [&] {
            std::vector<std::pair<std::string, std::string>> seen;
            std::ifstream log(home_ / "access.log");
            std::string line;
            while (std::getline(log, line)) {
                std::istringstream fields(line);
                std::string method, path, range, status, connection, serial, port;
                fields >> method >> path >> range >> status >> connection >> serial >> port;
                if (fields && path == uri && method == "GET" && std::stoi(port) == port_ + server) {
                    seen.emplace_back(connection, serial);
                }
            }
            return seen;
        };
        auto seen = readLog();
        for (int i = 0; i < 250 && seen.size() < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = readLog();
        }
        ASSERT_GE(seen.size(), 3u);
        const auto last = seen.end() - 3;
        EXPECT_EQ(last[0].first, last[2].first) << "the same connection";
        EXPECT_EQ(std::stoi(last[2].second), std::stoi(last[0].second) + 2);
    }

    std::filesystem::path home_;
    int port_ = 0;
};

}  // namespace vrbolan::testing
