// The HTTP client against nginx as a real file server (see nginx-env.sh).
#include <gtest/gtest.h>

#include "nginx/nginx_fixture.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"

namespace vrbolan {
namespace {

using testing::Nginx;

TEST_F(Nginx, DownloadsAndResumesAFileByteForByte) {
    EXPECT_EQ(HttpClient().Head(Url("/10m.bin")), 10 * 1024 * 1024);
    ExpectResumed(Url("/10m.bin"));
}

TEST_F(Nginx, ReusesOneConnection) {
    ExpectOneConnection(Url("/kept/hello.txt"), "/kept/hello.txt", kHttp);
}

// Natively the name check also matches an address against the certificate's
// IP entries.
TEST_F(Nginx, HttpsToAnIpAddressChecksTheCertificatesAddresses) {
    EXPECT_EQ(HttpClient().GetToMemory(Url("/hello.txt", kGood, "127.0.0.1")),
              "hello from nginx\n");
    try {
        HttpClient().GetToMemory(Url("/hello.txt", kWrongName, "127.0.0.1"));
        ADD_FAILURE() << "a certificate for another name was accepted";
    } catch (const TlsError& e) {
        EXPECT_EQ(e.Failure(), TlsFailure::kNameMismatch);
    }
}

TEST_F(Nginx, RangeBeyondTheEndIsRefused) {
    HttpClient client(HttpClientSettings::ForTransfer());
    HttpRequest request = HttpRequest::To(Url("/10m.bin"));
    request.first = 20 * 1024 * 1024;
    EXPECT_THROW(client.GetToMemory(request), ProtocolError);
    EXPECT_EQ(client.ResponseCode(), 416);
}

}  // namespace
}  // namespace vrbolan
