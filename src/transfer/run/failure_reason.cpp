#include "transfer/run/failure_reason.h"

#include "platform/errors.h"
#include "platform/text/utf.h"
#include "transfer/run/transfer_errors.h"

namespace vrbolan {
namespace {

// The words for a failure of the server's connection, and of a proxy's.
struct Words {
    const char16_t* server;
    const char16_t* proxy;
};

Words WordsFor(NetworkFailure failure) {
    switch (failure) {
        case NetworkFailure::kNoAnswer:
            return {u"server neodpovídá", u"proxy server neodpovídá"};
        case NetworkFailure::kNameNotFound:
            return {u"adresa nenalezena", u"proxy server nenalezen"};
        case NetworkFailure::kRefused:
            return {u"spojení odmítnuto", u"proxy server odmítá spojení"};
        case NetworkFailure::kUnreachable:
            return {u"server nedosažitelný", u"proxy server nedosažitelný"};
        case NetworkFailure::kLost:
            break;
    }
    return {u"spojení přerušeno", u"proxy server přerušil spojení"};
}

std::u16string StatusReason(const ProtocolError& error) {
    const std::u16string code = u" (HTTP " + AsciiToUtf16(std::to_string(error.Status())) + u")";
    if (dynamic_cast<const ProxyStatusError*>(&error)) {
        return u"proxy server odmítl spojení" + code;
    }
    switch (error.Status()) {
        case 408:
        case 504:
            return u"server neodpovídá" + code;
        case 429:
        case 503:
            return u"server je přetížen" + code;
        default:
            return u"chyba serveru" + code;
    }
}

}  // namespace

std::u16string FailureReason(const std::exception& error) {
    if (const auto* status = dynamic_cast<const ProtocolError*>(&error)) {
        return StatusReason(*status);
    }
    if (dynamic_cast<const FileChangedError*>(&error)) {
        return u"soubor se na serveru změnil";
    }
    if (dynamic_cast<const NotTheFileError*>(&error)) {
        return u"server poslal jinou odpověď";
    }
    if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
        const Words words = WordsFor(network->Failure());
        return dynamic_cast<const ProxyError*>(&error) ? words.proxy : words.server;
    }
    return u"chyba";
}

}  // namespace vrbolan
