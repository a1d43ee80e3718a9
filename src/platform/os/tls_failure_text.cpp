#include "platform/os/tls_failure_text.h"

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

}  // namespace vrbolan
