#include "platform/os/socket_errors.h"

namespace vrbolan {
namespace {

// "<start>: <system text>." with one full stop, whether the text has its own.
std::string WithSystemText(const std::string& start, const std::string& systemText) {
    if (systemText.empty()) {
        return start + ".";
    }
    return start + ": " + systemText + (systemText.back() == '.' ? "" : ".");
}

}  // namespace

NetworkError LookupError(const std::string& host, const std::string& systemText) {
    return NetworkError(WithSystemText("Adresu " + host + " se nepodařilo najít", systemText),
                        NetworkFailure::kNameNotFound);
}

NetworkError ConnectError(NetworkFailure failure, const std::string& host,
                          const std::string& systemText) {
    switch (failure) {
        case NetworkFailure::kNoAnswer:
            return NetworkError("Server " + host + " neodpovídá (vypršel čas pro spojení).",
                                failure);
        case NetworkFailure::kRefused:
            return NetworkError("Server " + host + " odmítl spojení.", failure);
        case NetworkFailure::kUnreachable:
            return NetworkError("Server " + host + " je ze sítě nedosažitelný.", failure);
        case NetworkFailure::kNameNotFound:
        case NetworkFailure::kLost:
            break;
    }
    return NetworkError(
        WithSystemText("Spojení se serverem " + host + " se nepodařilo navázat", systemText),
        failure);
}

NetworkError ConnectionError(NetworkFailure failure, const std::string& systemText) {
    return NetworkError(WithSystemText("Spojení se serverem bylo přerušeno", systemText), failure);
}

}  // namespace vrbolan
