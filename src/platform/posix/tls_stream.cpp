#include "platform/os/tls_stream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <vector>

#include "platform/errors.h"
#include "platform/os/tls_errors.h"

namespace vrbolan {
namespace {

// One context for every connection: TLS 1.2 or newer, the system's default
// trust store (which honours SSL_CERT_FILE and SSL_CERT_DIR), peer checked.
SSL_CTX* ClientContext() {
    static const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context = [] {
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> c(SSL_CTX_new(TLS_client_method()),
                                                            &SSL_CTX_free);
        if (!c || SSL_CTX_set_min_proto_version(c.get(), TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(c.get()) != 1) {
            throw TlsSetupError();
        }
        SSL_CTX_set_verify(c.get(), SSL_VERIFY_PEER, nullptr);
        return c;
    }();
    return context.get();
}

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The name the certificate must carry (and, for a DNS name, the one sent
// with SNI). Without it the check would accept any trusted certificate, so
// a failure here must end the handshake.
bool NameTheServer(SSL* ssl, const std::string& host) {
    if (IsIpLiteral(host)) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    }
    if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
        return false;
    }
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host.c_str()) == 1;
}

TlsFailure FailureOfVerification(long result) {
    switch (result) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return TlsFailure::kUntrustedIssuer;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return TlsFailure::kNameMismatch;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return TlsFailure::kExpired;
        case X509_V_ERR_INVALID_PURPOSE:
            return TlsFailure::kWrongUsage;
        default:
            return TlsFailure::kBadCertificate;
    }
}

bool IsProtocolVersionRefusal(unsigned long error) {
    const int reason = ERR_GET_REASON(error);
    return reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION || reason == SSL_R_UNSUPPORTED_PROTOCOL ||
           reason == SSL_R_NO_PROTOCOLS_AVAILABLE || reason == SSL_R_WRONG_SSL_VERSION;
}

}  // namespace

// OpenSSL works on two memory buffers; every byte between them and the
// socket goes through TcpConnection, so its waits and its abort hold.
struct TlsStream::Impl {
    explicit Impl(TcpConnection& connection) : tcp(connection), incoming(kNetChunk) {}
    ~Impl() {
        if (ssl) {
            SSL_free(ssl);  // frees both buffers too
        }
    }

    static constexpr std::size_t kNetChunk = 64 * 1024;

    // Sends what OpenSSL has written.
    void Flush(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
        char chunk[16 * 1024];
        for (;;) {
            const int n = BIO_read(toServer, chunk, sizeof chunk);
            if (n <= 0) {
                return;
            }
            tcp.SendAll(std::string_view(chunk, static_cast<std::size_t>(n)), timeout, cancel);
        }
    }

    // Hands OpenSSL the next bytes of the server; false when it has closed.
    bool ReadMore(std::chrono::milliseconds idle, const std::atomic<bool>& cancel) {
        const std::size_t n = tcp.Receive(incoming.data(), incoming.size(), idle, cancel);
        if (n == 0) {
            return false;
        }
        BIO_write(fromServer, incoming.data(), static_cast<int>(n));
        return true;
    }

    [[noreturn]] void ThrowHandshakeFailure(const std::string& host) {
        const long verification = SSL_get_verify_result(ssl);
        const unsigned long error = ERR_peek_error();
        ERR_clear_error();
        if (verification != X509_V_OK) {
            throw MakeTlsError(FailureOfVerification(verification), host);
        }
        throw MakeTlsError(
            IsProtocolVersionRefusal(error) ? TlsFailure::kOldProtocol : TlsFailure::kHandshake,
            host);
    }

    TcpConnection& tcp;
    SSL* ssl = nullptr;
    BIO* fromServer = nullptr;
    BIO* toServer = nullptr;
    std::vector<char> incoming;
    bool cutShort = false;
};

TlsStream::TlsStream(TcpConnection& tcp) : impl_(std::make_unique<Impl>(tcp)) {}

TlsStream::~TlsStream() = default;

void TlsStream::Handshake(const std::string& host, std::chrono::milliseconds timeout,
                          const std::atomic<bool>& cancel) {
    Impl& s = *impl_;
    s.ssl = SSL_new(ClientContext());
    s.fromServer = BIO_new(BIO_s_mem());
    s.toServer = BIO_new(BIO_s_mem());
    if (!s.ssl || !s.fromServer || !s.toServer) {
        BIO_free(s.fromServer);
        BIO_free(s.toServer);
        s.fromServer = s.toServer = nullptr;
        throw TlsSetupError();
    }
    // An empty memory buffer means "wait for more", not the end.
    BIO_set_mem_eof_return(s.fromServer, -1);
    SSL_set_bio(s.ssl, s.fromServer, s.toServer);
    SSL_set_connect_state(s.ssl);
    if (!NameTheServer(s.ssl, host)) {
        throw MakeTlsError(TlsFailure::kHandshake, host);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] { return HandshakeTimeLeft(deadline, host); };
    for (;;) {
        ERR_clear_error();
        const int r = SSL_do_handshake(s.ssl);
        const int error = r == 1 ? SSL_ERROR_NONE : SSL_get_error(s.ssl, r);
        if (r != 1 && error != SSL_ERROR_WANT_READ) {
            // The alert only tells the server why; the refusal stands whether
            // it arrives or not.
            try {
                s.Flush(left(), cancel);
            } catch (const NetworkError&) {
            }
            s.ThrowHandshakeFailure(host);
        }
        if (BIO_ctrl_pending(s.toServer) > 0) {
            s.Flush(left(), cancel);
        }
        if (r == 1) {
            return;
        }
        if (!s.ReadMore(left(), cancel)) {
            throw HandshakeCutError(host);
        }
    }
}

void TlsStream::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                        const std::atomic<bool>& cancel) {
    while (!data.empty()) {
        const int size = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
        ERR_clear_error();
        const int n = SSL_write(impl_->ssl, data.data(), size);
        if (n <= 0) {
            throw NetworkError("Zabezpečené spojení selhalo při odesílání.");
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    impl_->Flush(timeout, cancel);
}

std::size_t TlsStream::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                               const std::atomic<bool>& cancel) {
    Impl& s = *impl_;
    for (;;) {
        ERR_clear_error();
        const int n =
            SSL_read(s.ssl, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (n > 0) {
            return static_cast<std::size_t>(n);
        }
        const int error = SSL_get_error(s.ssl, n);
        s.Flush(idle, cancel);  // a key update may need an answer
        if (error == SSL_ERROR_ZERO_RETURN) {
            return 0;
        }
        if (error != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            throw DamagedRecordError();
        }
        // A server that ends the connection without closing the session
        // ends the data as well; lengths and chunks show a cut-off body,
        // CutShort() the rest.
        if (!s.ReadMore(idle, cancel)) {
            s.cutShort = true;
            return 0;
        }
    }
}

bool TlsStream::CutShort() const {
    return impl_->cutShort;
}

bool TlsStream::HasPending() const {
    return impl_->ssl && (SSL_has_pending(impl_->ssl) || BIO_ctrl_pending(impl_->fromServer) > 0);
}

}  // namespace vrbolan
