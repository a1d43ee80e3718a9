#include "platform/os/tls_stream.h"

// For the chain's time limit on fetching missing certificates.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/os/tls_errors.h"
#include "platform/text/utf.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

using Clock = std::chrono::steady_clock;

// What the client asks of every session. EXTENDED_ERROR makes a refused
// handshake hand back the alert that tells the server why.
constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                           ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                           ISC_REQ_EXTENDED_ERROR;

// The largest record a server may send (TLS 1.2 ciphertext: header, 2^14
// bytes of data and 2048 of expansion), and one socket read beside it: the
// receive buffer never needs more, as it holds at most one incomplete record
// when it reads.
constexpr std::size_t kLargestRecord = 5 + 16384 + 2048;
constexpr std::size_t kNetChunk = 64 * 1024;

struct CredentialsHandle {
    CredHandle handle{};
    bool acquired = false;
    ~CredentialsHandle() {
        if (acquired) {
            FreeCredentialsHandle(&handle);
        }
    }
};

// TLS 1.2 and 1.3 where the system takes both in this form, else TLS 1.2
// alone; nothing older either way. The certificate is checked by us after
// the handshake, and no client certificate is offered on our own.
void AcquireCredentials(CredentialsHandle& credentials) {
    for (const DWORD protocols :
         {DWORD{SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT}, DWORD{SP_PROT_TLS1_2_CLIENT}}) {
        SCHANNEL_CRED settings{};
        settings.dwVersion = SCHANNEL_CRED_VERSION;
        settings.grbitEnabledProtocols = protocols;
        settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        TimeStamp expiry;
        if (AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                      SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr, nullptr,
                                      &credentials.handle, &expiry) == SEC_E_OK) {
            credentials.acquired = true;
            return;
        }
    }
    throw TlsSetupError();
}

struct ContextBufferFree {
    void operator()(void* p) const { FreeContextBuffer(p); }
};
using ContextBuffer = std::unique_ptr<void, ContextBufferFree>;

struct CertificateFree {
    void operator()(const CERT_CONTEXT* c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
    void operator()(const CERT_CHAIN_CONTEXT* c) const { CertFreeCertificateChain(c); }
};

// Whether the server's first answer, still held when the handshake fails,
// is a hello that settles on TLS 1.1 or older. The version is read from the
// message itself because the failure does not say it: Wine's SChannel
// reports such a server as SEC_E_INTERNAL_ERROR, as it does other faults.
bool ChoseAnOldProtocol(std::string_view received) {
    constexpr char kHandshakeRecord = 22;
    constexpr char kServerHello = 2;
    // Record: type, version (2), length (2); message: type, length (3), version (2).
    if (received.size() < 11 || received[0] != kHandshakeRecord || received[5] != kServerHello) {
        return false;
    }
    const unsigned version =
        static_cast<unsigned char>(received[9]) << 8 | static_cast<unsigned char>(received[10]);
    return version < 0x0303;  // TLS 1.2
}

// The chain's own verdict. The SSL policy below passes a chain that ends
// short of any root under Wine, so the chain must say "trusted" by itself.
// No revocation check was asked for, so not knowing the revocation status is
// no fault.
TlsFailure FailureOfChain(DWORD status) {
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                  CERT_TRUST_IS_CYCLIC | CERT_TRUST_IS_EXPLICIT_DISTRUST)) {
        return TlsFailure::kUntrustedIssuer;
    }
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) {
        return TlsFailure::kExpired;
    }
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) {
        return TlsFailure::kWrongUsage;
    }
    return TlsFailure::kBadCertificate;
}

TlsFailure FailureOfPolicy(DWORD error) {
    switch (static_cast<HRESULT>(error)) {
        case CERT_E_UNTRUSTEDROOT:
        case CERT_E_UNTRUSTEDTESTROOT:
        case CERT_E_CHAINING:
        case TRUST_E_EXPLICIT_DISTRUST:
            return TlsFailure::kUntrustedIssuer;
        case CERT_E_CN_NO_MATCH:
            return TlsFailure::kNameMismatch;
        case CERT_E_EXPIRED:
            return TlsFailure::kExpired;
        case CERT_E_WRONG_USAGE:
            return TlsFailure::kWrongUsage;
        default:
            return TlsFailure::kBadCertificate;
    }
}

}  // namespace

// SChannel makes and reads the records in our buffers; every byte between
// them and the socket goes through TcpConnection, so its waits and its abort
// hold.
struct TlsStream::Impl {
    explicit Impl(TcpConnection& connection)
        : tcp(connection), incoming(kLargestRecord + kNetChunk) {}
    ~Impl() {
        if (haveContext) {
            DeleteSecurityContext(&context);
        }
    }

    // The server's bytes that SChannel has not consumed yet.
    std::size_t Held() const { return heldEnd - heldStart; }

    // Appends the server's next bytes to those held; false when it has closed.
    // Only called with no decrypted bytes left, which live in the same buffer.
    bool ReadMore(std::chrono::milliseconds idle, const std::atomic<bool>& cancel) {
        if (heldStart > 0) {
            std::memmove(incoming.data(), incoming.data() + heldStart, Held());
            heldEnd -= heldStart;
            heldStart = 0;
        }
        if (heldEnd == incoming.size()) {
            throw DamagedRecordError();
        }
        const std::size_t n =
            tcp.Receive(incoming.data() + heldEnd, incoming.size() - heldEnd, idle, cancel);
        heldEnd += n;
        return n > 0;
    }

    // One call of the handshake over the held bytes (none on the very first);
    // sends what SChannel asks to send and drops what it consumed.
    SECURITY_STATUS Step(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
        SecBuffer input[2] = {
            {static_cast<ULONG>(Held()), SECBUFFER_TOKEN, incoming.data() + heldStart},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inputDesc{SECBUFFER_VERSION, 2, input};
        SecBuffer output[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
        SecBufferDesc outputDesc{SECBUFFER_VERSION, 2, output};
        ULONG attributes = 0;
        const SECURITY_STATUS status = InitializeSecurityContextW(
            &credentials.handle, haveContext ? &context : nullptr, target.data(), request, 0, 0,
            haveContext ? &inputDesc : nullptr, 0, &context, &outputDesc, &attributes, nullptr);
        const ContextBuffer token(output[0].pvBuffer);
        const ContextBuffer alert(output[1].pvBuffer);
        if (!haveContext && !FAILED(status)) {
            haveContext = true;
        }
        const std::string_view message(static_cast<const char*>(output[0].pvBuffer),
                                       output[0].pvBuffer ? output[0].cbBuffer : 0);
        if (FAILED(status)) {
            // The alert only tells the server why; the refusal stands whether
            // it arrives or not.
            try {
                tcp.SendAll(message, timeout, cancel);
            } catch (const NetworkError&) {
            }
            return status;
        }
        tcp.SendAll(message, timeout, cancel);
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
            // Bytes after the message SChannel has read belong to the next step
            // or, once the handshake is done, to the first record of data.
            heldStart =
                input[1].BufferType == SECBUFFER_EXTRA ? heldEnd - input[1].cbBuffer : heldEnd;
        }
        return status;
    }

    // The handshake from where it stands to its end: the first one, or one
    // the server started later. Checks the result before it returns.
    void Negotiate(Clock::time_point deadline, const std::atomic<bool>& cancel) {
        const auto left = [&] { return HandshakeTimeLeft(deadline, host); };
        // SChannel says itself when it needs more: after the server's first
        // answer, and after a later handshake message whose record it has
        // already consumed (waiting for bytes first could wait for nothing).
        bool read = false;
        for (;;) {
            if (read && !ReadMore(left(), cancel)) {
                throw HandshakeCutError(host);
            }
            const SECURITY_STATUS status = Step(left(), cancel);
            switch (status) {
                case SEC_E_OK:
                    CheckSession(deadline);
                    return;
                case SEC_I_CONTINUE_NEEDED:
                    read = Held() == 0;
                    break;
                case SEC_E_INCOMPLETE_MESSAGE:
                    read = true;
                    break;
                case SEC_I_INCOMPLETE_CREDENTIALS:
                    // The server asks for a client certificate; we have none
                    // to give and go on without, once.
                    if (request & ISC_REQ_USE_SUPPLIED_CREDS) {
                        throw MakeTlsError(TlsFailure::kHandshake, host);
                    }
                    request |= ISC_REQ_USE_SUPPLIED_CREDS;
                    read = false;
                    break;
                default:
                    throw MakeTlsError(
                        ChoseAnOldProtocol(std::string_view(incoming.data() + heldStart, Held()))
                            ? TlsFailure::kOldProtocol
                            : TlsFailure::kHandshake,
                        host);
            }
        }
    }

    // The protocol, the sizes of records, and the server's certificate.
    void CheckSession(Clock::time_point deadline) {
        SecPkgContext_ConnectionInfo connection{};
        if (QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
            SEC_E_OK) {
            throw MakeTlsError(TlsFailure::kHandshake, host);
        }
        if (!(connection.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT))) {
            throw MakeTlsError(TlsFailure::kOldProtocol, host);
        }
        if (QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK) {
            throw MakeTlsError(TlsFailure::kHandshake, host);
        }
        outgoing.resize(sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer);
        CheckCertificate(deadline);
    }

    void CheckCertificate(Clock::time_point deadline) {
        const CERT_CONTEXT* received = nullptr;
        if (QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received) !=
                SEC_E_OK ||
            !received) {
            throw MakeTlsError(TlsFailure::kBadCertificate, host);
        }
        const std::unique_ptr<const CERT_CONTEXT, CertificateFree> certificate(received);

        char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
        char* usages[] = {serverAuth};
        CERT_CHAIN_PARA chainPara{};
        chainPara.cbSize = sizeof chainPara;
        chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
        chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        // Windows may fetch an intermediate certificate the server left out.
        // That wait is the system's, out of reach of an abort, so it gets no
        // more than the handshake has left.
        chainPara.dwUrlRetrievalTimeout = static_cast<DWORD>(std::clamp<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(),
            1, 15000));
        const CERT_CHAIN_CONTEXT* built = nullptr;
        // The certificates the server sent beside its own are in its store.
        if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore,
                                     &chainPara, 0, nullptr, &built)) {
            throw MakeTlsError(TlsFailure::kBadCertificate, host);
        }
        const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(built);
        const DWORD chainErrors = chain->TrustStatus.dwErrorStatus &
                                  ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                                      CERT_TRUST_IS_OFFLINE_REVOCATION);
        if (chainErrors != 0) {
            throw MakeTlsError(FailureOfChain(chainErrors), host);
        }

        HTTPSPolicyCallbackData server{};
        server.cbStruct = sizeof server;
        server.dwAuthType = AUTHTYPE_SERVER;
        server.pwszServerName = target.data();
        CERT_CHAIN_POLICY_PARA policyPara{};
        policyPara.cbSize = sizeof policyPara;
        policyPara.pvExtraPolicyPara = &server;
        CERT_CHAIN_POLICY_STATUS policy{};
        policy.cbSize = sizeof policy;
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara,
                                              &policy)) {
            throw MakeTlsError(TlsFailure::kBadCertificate, host);
        }
        if (policy.dwError != 0) {
            throw MakeTlsError(FailureOfPolicy(policy.dwError), host);
        }
    }

    TcpConnection& tcp;
    CredentialsHandle credentials;
    CtxtHandle context{};
    bool haveContext = false;
    ULONG request = kRequest;
    std::string host;
    std::wstring target;  // the host as SChannel takes it: SNI and the name checked
    SecPkgContext_StreamSizes sizes{};
    // The server's bytes: [plain, plain + plainSize) decrypted and not yet
    // handed out, [heldStart, heldEnd) not yet decrypted, behind them.
    std::vector<char> incoming;
    std::size_t heldStart = 0;
    std::size_t heldEnd = 0;
    char* plain = nullptr;
    std::size_t plainSize = 0;
    bool ended = false;     // the server has closed the session
    bool cutShort = false;  // the connection ended without that
    std::vector<char> outgoing;
};

TlsStream::TlsStream(TcpConnection& tcp) : impl_(std::make_unique<Impl>(tcp)) {}

TlsStream::~TlsStream() = default;

void TlsStream::Handshake(const std::string& host, std::chrono::milliseconds timeout,
                          const std::atomic<bool>& cancel) {
    Impl& s = *impl_;
    const auto deadline = Clock::now() + timeout;
    AcquireCredentials(s.credentials);
    s.host = host;
    s.target = ToWide(Utf8ToUtf16(host));
    s.Negotiate(deadline, cancel);
}

void TlsStream::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                        const std::atomic<bool>& cancel) {
    Impl& s = *impl_;
    char* const header = s.outgoing.data();
    char* const body = header + s.sizes.cbHeader;
    while (!data.empty()) {
        const std::size_t piece = std::min<std::size_t>(data.size(), s.sizes.cbMaximumMessage);
        std::memcpy(body, data.data(), piece);
        SecBuffer buffers[4] = {{s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, header},
                                {static_cast<ULONG>(piece), SECBUFFER_DATA, body},
                                {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, body + piece},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(&s.context, 0, &desc, 0) != SEC_E_OK) {
            throw NetworkError("Zabezpečené spojení selhalo při odesílání.");
        }
        s.tcp.SendAll(std::string_view(
                          header, buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer),
                      timeout, cancel);
        data.remove_prefix(piece);
    }
}

std::size_t TlsStream::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                               const std::atomic<bool>& cancel) {
    Impl& s = *impl_;
    for (;;) {
        if (s.plainSize > 0) {
            const std::size_t n = std::min(size, s.plainSize);
            std::memcpy(buffer, s.plain, n);
            s.plain += n;
            s.plainSize -= n;
            return n;
        }
        if (s.ended) {
            return 0;
        }
        if (s.Held() > 0) {
            SecBuffer buffers[4] = {
                {static_cast<ULONG>(s.Held()), SECBUFFER_DATA, s.incoming.data() + s.heldStart},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = DecryptMessage(&s.context, &desc, 0, nullptr);
            if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE ||
                status == SEC_I_CONTEXT_EXPIRED) {
                // The record is decrypted in place; what follows it stays.
                // Only a record of data has data to hand out.
                std::size_t extra = 0;
                for (const SecBuffer& b : buffers) {
                    if (status == SEC_E_OK && b.BufferType == SECBUFFER_DATA && b.pvBuffer) {
                        s.plain = static_cast<char*>(b.pvBuffer);
                        s.plainSize = b.cbBuffer;
                    } else if (b.BufferType == SECBUFFER_EXTRA) {
                        extra = b.cbBuffer;
                    }
                }
                s.heldStart = s.heldEnd - extra;
            }
            if (status == SEC_E_OK) {
                continue;
            }
            if (status == SEC_I_CONTEXT_EXPIRED) {
                s.ended = true;
                continue;
            }
            if (status == SEC_I_RENEGOTIATE) {
                // Handshake messages after the handshake (a TLS 1.3 ticket,
                // say): SChannel takes them through the handshake call.
                s.Negotiate(Clock::now() + idle, cancel);
                continue;
            }
            if (status != SEC_E_INCOMPLETE_MESSAGE) {
                throw DamagedRecordError();
            }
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
    return impl_->plainSize > 0 || impl_->Held() > 0;
}

}  // namespace vrbolan
