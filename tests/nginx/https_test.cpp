// The client over https against nginx's TLS servers (nginx-env.sh), with the
// test CA trusted: natively through SSL_CERT_FILE, under Wine in the
// prefix's Root store. The same tests run on both platforms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "lookup/lookup_service.h"
#include "nginx/nginx_fixture.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/os/file_stream.h"
#include "support/scratch_dir.h"
#include "support/split_relay.h"
#include "support/test_socket.h"
#include "support/transfer_rig.h"

namespace vrbolan {
namespace {

using testing::Nginx;
using Https = Nginx;

TEST_F(Https, DownloadsAndResumesAFileByteForByte) {
    EXPECT_EQ(HttpClient().Head(Url("/10m.bin", kGood)), 10 * 1024 * 1024);
    ExpectResumed(Url("/10m.bin", kGood));
}

TEST_F(Https, ReusesOneConnection) {
    ExpectOneConnection(Url("/kept/hello.txt", kGood), "/kept/hello.txt", kGood);
}

// A kept connection that is cut just as the next request goes out is
// replaced by a new one, with a new handshake, for that request.
TEST_F(Https, AKeptConnectionCutUnderTheNextRequestIsReplaced) {
    testing::SplitRelay relay(static_cast<std::uint16_t>(port_ + kGood), 64 * 1024,
                              std::chrono::milliseconds(1000));
    const std::string url = "https://localhost:" + std::to_string(relay.Port()) + "/hello.txt";
    HttpClient client;
    EXPECT_EQ(client.GetToMemory(std::u16string(url.begin(), url.end())), "hello from nginx\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(client.GetToMemory(std::u16string(url.begin(), url.end())), "hello from nginx\n");
    EXPECT_EQ(relay.Connections(), 2);
}

// Every server the client must not trust ends the request before a byte of
// the body is written, with the reason for the user.
TEST_F(Https, RefusesEveryBadServerWithoutWritingAByte) {
    struct Case {
        const char* name;
        Server server;
        TlsFailure failure;
    };
    const Case cases[] = {
        // The server sends only its own certificate: Wine's policy check
        // passes such a partial chain, so the chain's own status must say no.
        {"unknown CA, certificate alone", kStranger, TlsFailure::kUntrustedIssuer},
        {"unknown CA, with its chain", kStrangerChain, TlsFailure::kUntrustedIssuer},
        {"another host name", kWrongName, TlsFailure::kNameMismatch},
        {"expired", kExpired, TlsFailure::kExpired},
        {"only TLS 1.0 and 1.1", kOldTls, TlsFailure::kOldProtocol},
        {"for client authentication only", kClientOnly, TlsFailure::kWrongUsage},
    };
    testing::ScratchDir dir;
    for (const Case& c : cases) {
        const std::u16string path = dir.Text() + u"/download.bin";
        {
            FileStream file(path, FileStream::Mode::kCreate);
            HttpClient client(HttpClientSettings::ForTransfer());
            try {
                client.Get(Url("/10m.bin", c.server), file);
                ADD_FAILURE() << c.name << ": downloaded";
            } catch (const TlsError& e) {
                EXPECT_EQ(e.Failure(), c.failure) << c.name << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find("localhost"), std::string::npos) << e.what();
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.name << ": " << e.what();
            }
        }
        EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(path)), 0u) << c.name;
    }
}

// The transfer engine takes a refusal as final: no wait and no other try,
// no partial file, and the reason for the status line.
TEST_F(Https, ARefusedServerEndsTheRunAtOnce) {
    testing::ScratchDir dir;
    testing::TransferRig rig(dir.Text());
    rig.Run(Url("/10m.bin", kExpired));
    EXPECT_EQ(rig.session.Outcome.load(), TransferOutcome::kRefused);
    EXPECT_EQ(rig.session.OutcomeReason.Get(),
              u"Certifikát serveru localhost je mimo dobu platnosti.");
    EXPECT_TRUE(rig.waiter.Waits().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Fs()));
}

TEST_F(Https, FollowsARedirectToHttpsButNeverBackToHttp) {
    HttpClient client(HttpClientSettings::ForTransfer());
    EXPECT_EQ(client.GetToMemory(Url("/to-https/hello.txt")), "hello from nginx\n");
    try {
        client.GetToMemory(Url("/to-http/hello.txt", kGood));
        ADD_FAILURE() << "followed https to http";
    } catch (const TlsError& e) {
        EXPECT_EQ(e.Failure(), TlsFailure::kDowngrade);
        EXPECT_EQ(client.ResponseCode(), 302);
    }
}

TEST_F(Https, LookupsTakeHttpsAddresses) {
    EXPECT_EQ(gethttpdata(Url("/hello.txt", kGood)), u"hello from nginx\n");
    EXPECT_EQ(gethttpdata(Url("/hello.txt", kStranger)), u"");
}

// The handshake and the data arrive in pieces of 1, 7 and 1000 bytes, so
// records come cut anywhere and several at once; two requests on one
// connection show that nothing held back is lost between them.
TEST_F(Https, ReadsRecordsThatArriveInPieces) {
    const std::string big = testing::ReadWholeFile(home_ / "www" / "100k.bin");
    ASSERT_EQ(big.size(), 100u * 1024);
    for (const std::size_t piece : {1, 7, 1000}) {
        testing::SplitRelay relay(static_cast<std::uint16_t>(port_ + kGood), piece);
        const std::string base = "https://localhost:" + std::to_string(relay.Port());
        const std::string file = piece == 1 ? "/hello.txt" : "/100k.bin";
        const std::string expected = piece == 1 ? "hello from nginx\n" : big;
        HttpClient client;
        for (int i = 0; i < 2; ++i) {
            const std::string url = base + file;
            EXPECT_EQ(client.GetToMemory(std::u16string(url.begin(), url.end())), expected)
                << piece << "-byte pieces, request " << i + 1;
        }
    }
}

TEST_F(Https, AbortReachesAHandshake) {
    std::uint16_t port = 0;
    const testing::net::Handle listener = testing::net::Listen(port);
    HttpClient client;
    std::thread aborter([&] {
        // Once the client's hello has come, the client waits in its handshake.
        const testing::net::Handle accepted = testing::net::Accept(listener, 10000);
        char hello[512];
        EXPECT_GT(testing::net::Receive(accepted, hello, sizeof hello, 10000), 0);
        client.Abort();
        testing::net::Close(accepted);
    });
    const std::string url = "https://localhost:" + std::to_string(port) + "/";
    try {
        client.GetToMemory(std::u16string(url.begin(), url.end()));
        ADD_FAILURE() << "a server that never answers the handshake answered";
    } catch (const NetworkError& e) {
        EXPECT_STREQ(e.what(), "Spojení bylo přerušeno.");
    }
    aborter.join();
    testing::net::Close(listener);
}

}  // namespace
}  // namespace vrbolan
