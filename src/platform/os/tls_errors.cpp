#include "platform/os/tls_errors.h"

#include <string>

namespace vrbolan {
namespace {

std::string TlsFailureText(TlsFailure failure, std::string_view host) {
    switch (failure) {
        case TlsFailure::kUntrustedIssuer:
            return "Certifikát serveru " + std::string(host) + " nevydala důvěryhodná autorita.";
        case TlsFailure::kNameMismatch:
            return "Certifikát serveru nepatří k adrese " + std::string(host) + ".";
        case TlsFailure::kExpired:
            return "Certifikát serveru " + std::string(host) + " je mimo dobu platnosti.";
        case TlsFailure::kWrongUsage:
            return "Certifikát serveru " + std::string(host) + " není určen k ověření serveru.";
        case TlsFailure::kBadCertificate:
            return "Certifikát serveru " + std::string(host) + " je neplatný.";
        case TlsFailure::kOldProtocol:
            return "Server " + std::string(host) + " nenabízí zabezpečení TLS 1.2 ani novější.";
        case TlsFailure::kDowngrade:
            return "Server " + std::string(host) +
                   " přesměroval zabezpečené stahování na nezabezpečenou adresu http.";
        case TlsFailure::kHandshake:
            break;
    }
    return "Zabezpečené spojení se serverem " + std::string(host) + " se nepodařilo navázat.";
}

}  // namespace

TlsError MakeTlsError(TlsFailure failure, std::string_view host) {
    return TlsError(failure, TlsFailureText(failure, host));
}

NetworkError TlsSetupError() {
    return NetworkError("Knihovnu TLS se nepodařilo připravit.");
}

NetworkError HandshakeCutError(std::string_view host) {
    return NetworkError("Server " + std::string(host) +
                        " ukončil spojení během navazování zabezpečeného spojení.");
}

NetworkError DamagedRecordError() {
    return NetworkError("Server poslal poškozená zabezpečená data.");
}

std::chrono::milliseconds HandshakeTimeLeft(std::chrono::steady_clock::time_point deadline,
                                            std::string_view host) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (rest.count() <= 0) {
        throw NetworkError(
            "Vypršel čas pro navázání zabezpečeného spojení s " + std::string(host) + ".",
            NetworkFailure::kNoAnswer);
    }
    return rest;
}

}  // namespace vrbolan
