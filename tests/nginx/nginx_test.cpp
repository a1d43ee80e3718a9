// The HTTP client against nginx as a real file server (see nginx-env.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/os/file_stream.h"
#include "support/scratch_dir.h"

namespace vrbolan {
namespace {

class Nginx : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("VRBOLAN_NGINX_HOME");
        ASSERT_NE(home, nullptr) << "run through ctest, which starts nginx";
        home_ = home;
        std::ifstream portFile(home_ / "port");
        ASSERT_TRUE(portFile >> port_) << "nginx is not up";
    }

    std::u16string Url(const std::string& path) const {
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
        return std::u16string(url.begin(), url.end());
    }

    std::filesystem::path home_;
    int port_ = 0;
};

TEST_F(Nginx, DownloadsAndResumesAFileByteForByte) {
    const std::string original = testing::ReadWholeFile(home_ / "www" / "10m.bin");
    ASSERT_EQ(original.size(), 10u * 1024 * 1024);
    testing::ScratchDir dir;
    const std::u16string path = dir.Text() + u"/10m.bin";
    HttpClient client(HttpClientSettings::ForTransfer());
    EXPECT_EQ(HttpClient().Head(Url("/10m.bin")), 10 * 1024 * 1024);
    {
        // The first 3,000,001 bytes, as an earlier attempt would have left them.
        std::ofstream(std::filesystem::path(path), std::ios::binary) << original.substr(0, 3000001);
    }
    FileStream file(path, FileStream::Mode::kOpenExisting);
    file.SeekToEnd();
    client.SetRangeStart(file.Position());
    client.Get(Url("/10m.bin"), file);
    EXPECT_EQ(client.ResponseCode(), 206);
    EXPECT_EQ(testing::ReadWholeFile(std::filesystem::path(path)), original);
}

TEST_F(Nginx, ReusesOneConnection) {
    HttpClient client;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.GetToMemory(Url("/hello.txt?keepalive")), "hello from nginx\n");
    }
    // access.log: method uri range status connection requests-on-connection.
    // nginx writes a line after it has answered, so the last may lag a little.
    const auto readLog = [this] {
        std::vector<std::pair<std::string, std::string>> seen;
        std::ifstream log(home_ / "access.log");
        std::string method, uri, range, status, connection, serial;
        while (log >> method >> uri >> range >> status >> connection >> serial) {
            if (uri == "/hello.txt" && method == "GET") {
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

TEST_F(Nginx, RangeBeyondTheEndIsRefused) {
    HttpClient client(HttpClientSettings::ForTransfer());
    client.SetRangeStart(20 * 1024 * 1024);
    EXPECT_THROW(client.GetToMemory(Url("/10m.bin")), ProtocolError);
    EXPECT_EQ(client.ResponseCode(), 416);
}

}  // namespace
}  // namespace vrbolan
